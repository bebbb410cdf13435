// The archive's core: construction and clearing, sessions and logins, the table registry, query indexes, ids.
#include "QarnOrvante/archive/archive.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "QarnBase/check.h"
#include "QarnBase/exception.h"
#include "QarnBase/random.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/user.h"
#include "QarnOrvante/record/row.h"

namespace orvante {

clsArchivio::clsArchivio() {
  // Two 15-bit draws: bits 15 and 31 of a new identifier are always 0.
  qarnbase::clsRandom& random = qarnbase::clsRandom::Shared();
  random.Randomize();
  const unsigned high = static_cast<unsigned>(random.Random(0, 32768));
  const unsigned low = static_cast<unsigned>(random.Random(0, 32768));
  SetArchiveId((high << 16) ^ low);
  Reset();
  CreateSystemTables();
  idsWhenMade_ = nextId_;
}

clsArchivio::~clsArchivio() {
  ReleaseOwnership();
  deletedObjects_.Clear();
  // Sessions first: each closes its queries, whose rows refer to the tables.
  ClearSessions();
  rowSets_.Clear(/*deleteItems=*/true, /*keepArray=*/false);
}

// ----- Lifecycle -----

int clsArchivio::Reset() {
  ClearSessions();
  corrupted_ = false;
  partial_ = false;
  modified_ = false;
  Login();
  base_ = current_;
  Login();
  return 1;
}

void clsArchivio::ClearSessions() {
  base_ = nullptr;
  current_ = nullptr;
  // One at a time from the last, each out of its slot before it dies, so a
  // session closing its queries meets only living sessions.
  for (int i = users_.Count() - 1; i >= 0; --i) users_.Delete(i, /*removeSlot=*/false);
  users_.Clear(/*deleteItems=*/true, /*keepArray=*/false);
}

void clsArchivio::Clear() {
  ClearSessions();
  rowSets_.Clear(/*deleteItems=*/true, /*keepArray=*/false);
  Reset();
}

// ----- Sessions -----

int clsArchivio::Login() {
  current_ = nullptr;
  auto user = std::make_unique<clsUser>(this, users_.Count());
  const int index = users_.Add(user.get());
  if (index < 0) return -1;
  current_ = user.release();
  current_->SetCapabilities(capabilities_);
  LoadVariables();
  return index;
}

bool clsArchivio::SetUserId(int session) {
  current_ = users_.GetItem(session);
  return current_ != nullptr;
}

bool clsArchivio::RemoveUser(int session) {
  if (session == -1) return false;
  if (session == -2) {
    current_ = nullptr;
    for (int i = users_.Count() - 1; i >= 0; --i)
      if (users_.GetItem(i) != base_) users_.Delete(i, /*removeSlot=*/false);
    return true;
  }
  clsUser* user = users_.GetItem(session);
  // Nothing to delete is not a success; the base session is never deleted.
  if (!user || user == base_) return false;
  if (user == current_) current_ = nullptr;
  users_.Delete(session, /*removeSlot=*/false);
  return true;
}

// ----- Row sets -----

clsRowSet* clsArchivio::FindRowSet(const clsString& name) {
  return FindRowSet(name, /*found=*/nullptr, /*currentOnly=*/false);
}

clsRowSet* clsArchivio::FindRowSet(const clsString& name, clsNamedRowSets** found, bool currentOnly) {
  if (found) *found = nullptr;
  bool onlyReturns = true;
  for (int i = 0; i < name.Length() && onlyReturns; ++i) onlyReturns = name[i] == '\r';
  if (onlyReturns || !current_) return nullptr;
  if (clsRowSet* rs = current_->FindRowSet(name)) {
    if (found) *found = &current_->GetRowSets();
    return rs;
  }
  if (!base_ || base_ == current_ || currentOnly) return nullptr;
  clsRowSet* rs = base_->FindRowSet(name);
  if (rs && found) *found = &base_->GetRowSets();
  return rs;
}

namespace {

// The login table (password hashes) and the ODBC table (passwords).
bool IsSecretTableName(const clsString& name) {
  return name.Compare("ZSYSUSERS") == 0 || name.Compare("ZSYSODBC") == 0;
}

}  // namespace

bool clsArchivio::SeesSecretTables() const { return !current_ || current_->Can(clsParser::pcSecretTables); }

bool clsArchivio::CanSee(const clsRowSet& table, const clsParser* asker) const {
  if (SeesSecretTables() && (!asker || asker->Can(clsParser::pcSecretTables))) return true;
  return !IsSecretTableName(table.GetRoot()->GetName());
}

bool clsArchivio::MayUseTable(const clsString& name) {
  if (SeesSecretTables()) return true;
  clsString trimmed = name;
  trimmed.Trim();
  if (IsSecretTableName(name) || IsSecretTableName(trimmed)) return false;
  const clsRowSet* rs = FindRowSet(name);
  return !rs || CanSee(*rs, /*asker=*/nullptr);
}

clsRowSet* clsArchivio::FindRowSetFor(const clsString& name, const clsParser* asker) {
  clsRowSet* rs = FindRowSet(name);
  return rs && CanSee(*rs, asker) ? rs : nullptr;
}

clsRowSet* clsArchivio::FindRowSetById(int id) const {
  if (id == 0) return nullptr;
  for (int i = 0; i < rowSets_.Count(); ++i)
    if (clsRowSet* rs = rowSets_.GetItem(i); rs && rs->GetTableId() == id) return rs;
  return nullptr;
}

int clsArchivio::GetTableId(const clsString& table) {
  const clsRowSet* rs = FindRowSet(table);
  return rs ? rs->GetTableId() : 0;
}

int clsArchivio::NewAutoincValue(const clsString& table) {
  clsRowSet* rs = FindRowSet(table);
  return rs ? rs->NewAutoIncValue() : -1;
}

int clsArchivio::RegisterRowSet(const clsString& name, clsRowSet* rs, int mode) {
  clsUser* user = mode == 2 ? current_ : base_;
  if (!rs || !user) return -1;
  clsNamedRowSets& registry = user->GetRowSets();
  const bool added = !user->FindRowSet(name);
  if (added && registry.Add(name, rs, /*notOwned=*/true) < 0) return -1;
  const int index = AddRowSet(rs);
  if (index < 0 && added) Unregister(rs);
  CheckInvariants();
  return index;
}

int clsArchivio::AddRowSet(clsRowSet* rs) {
  if (!rs) return -1;
  auto spent = [this](int slot) {
    return slot < static_cast<int>(slotUses_.size()) && slotUses_[slot] >= kQueryUsesPerSlot;
  };
  while (spent(rowSets_.Count()))
    if (rowSets_.Add(/*item=*/nullptr) < 0) return -1;
  return rowSets_.Add(rs);
}

void clsArchivio::Unregister(const clsRowSet* rs) {
  for (int u = 0; u < users_.Count(); ++u) {
    clsUser* user = users_.GetItem(u);
    if (!user) continue;
    clsNamedRowSets& registry = user->GetRowSets();
    for (int i = registry.IndexOf(rs); i >= 0; i = registry.IndexOf(rs))
      registry.RemoveAt(i, /*shift=*/true, /*detach=*/true, /*fillFromEnd=*/false);
  }
}

// ----- Query results -----

clsRowSet* clsArchivio::GetQuery(int query) const {
  if (query < 0) return nullptr;
  clsRowSet* rs = rowSets_.GetItem(QuerySlot(query));
  return rs && rs->GetQueryIndex() == query ? rs : nullptr;
}

int clsArchivio::OpenQuery(int index) {
  clsRowSet* rs = rowSets_.GetItem(index);
  if (!rs || !current_ || index >= kQuerySlots) return -1;
  if (static_cast<int>(slotUses_.size()) <= index) slotUses_.resize(static_cast<size_t>(index) + 1, 0);
  // AddRowSet passes over spent positions, so a use is left here.
  if (slotUses_[index] >= kQueryUsesPerSlot) return -1;
  const int query = index | (slotUses_[index]++ << kQuerySlotBits);
  rs->SetQueryIndex(query);
  current_->AddQuery(query);
  CheckInvariants();
  return query;
}

bool clsArchivio::SqlClose(int query) { return CloseQuery(query, current_); }

bool clsArchivio::CloseQuery(int query, clsUser* session) {
  clsRowSet* rs = GetQuery(query);
  if (!rs) return false;
  if (session) session->RemoveQuery(query);
  // Another session that opened the index must not close it again later,
  // when the position may hold someone else's result; and no registry may
  // keep pointing at the deleted set.
  for (int u = 0; u < users_.Count(); ++u)
    if (clsUser* user = users_.GetItem(u)) user->RemoveQuery(query);
  Unregister(rs);
  rowSets_.Delete(QuerySlot(query), /*removeSlot=*/false);
  CheckInvariants();
  return true;
}

// ----- Invariants -----

void clsArchivio::CheckInvariants() const {
  if constexpr (!qarnbase::kChecksOn) return;
  QARN_DCHECK(!base_ || users_.IndexOfItem(base_) >= 0);
  QARN_DCHECK(!current_ || users_.IndexOfItem(current_) >= 0);
  std::unordered_set<const clsRowSet*> open;
  std::unordered_set<int> ids;
  for (int i = 0; i < rowSets_.Count(); ++i) {
    const clsRowSet* rs = rowSets_.GetItem(i);
    if (!rs) continue;
    QARN_DCHECK(open.insert(rs).second);  // one slot per row set: the list deletes each once
    QARN_DCHECK(ids.insert(rs->GetTableId()).second);
  }
  for (int u = 0; u < users_.Count(); ++u) {
    const clsUser* user = users_.GetItem(u);
    if (!user) continue;
    const clsNamedRowSets& registry = user->GetRowSets();
    for (int i = 0; i < registry.Count(); ++i) {
      const clsRowSet* rs = registry.GetItem(i);
      // A registry points into the open list only: never at a deleted set.
      QARN_DCHECK(!rs || open.count(rs) == 1);
      // Finding by halving trusts the flag.
      QARN_DCHECK(!registry.IsSorted() || i == 0 ||
                  qarnbase::clsNodoBase::CompareNodes(registry.GetNode(i - 1), registry.GetNode(i)) <= 0);
    }
    const qarnbase::clsCInts& queries = user->GetOpenQueries();
    for (int i = 0; i < queries.Count(); ++i) QARN_DCHECK(GetQuery(queries.GetValue(i)) != nullptr);
  }
}

void clsArchivio::CheckLoaded() const {
  if constexpr (!qarnbase::kChecksOn) return;
  CheckInvariants();
  if (!base_) return;
  // Every stored table is registered at most once, in the base session: a
  // damaged file may hold two tables of one name, and the second stays in
  // the open list (and is saved again) without a name of its own.
  std::unordered_map<const clsRowSet*, int> registered;
  const clsNamedRowSets& registry = base_->GetRowSets();
  for (int i = 0; i < registry.Count(); ++i)
    if (const clsRowSet* rs = registry.GetItem(i)) ++registered[rs];
  const uint32_t counter = static_cast<uint32_t>(nextId_);
  for (int i = 0; i < rowSets_.Count(); ++i) {
    const clsRowSet* rs = rowSets_.GetItem(i);
    if (!rs) continue;
    if (rs->GetQueryIndex() < 0) QARN_DCHECK(registered[rs] <= 1);
    // The counter lies at or above every id handed out or read, so the
    // next id is new.
    QARN_DCHECK(static_cast<uint32_t>(rs->GetTableId()) <= counter);
    for (int r = 0; r < rs->GetRowCount(); ++r)
      if (const clsRow* row = rs->GetRow(r)) QARN_DCHECK(static_cast<uint32_t>(row->GetRowId()) <= counter);
  }
}

// ----- Object ids -----

int clsArchivio::NextId() {
  // Ids are positive ints: past the largest one the counter would hand out
  // negative ids, which the file and every lookup take for something else.
  if (static_cast<uint32_t>(nextId_) >= static_cast<uint32_t>(kMaxObjectId))
    throw qarnbase::clsException("Object ids used up: the archive cannot make another row or table");
  return ++nextId_;
}

bool clsArchivio::RaiseNextId(int id) {
  if (static_cast<uint32_t>(id) <= static_cast<uint32_t>(nextId_)) return false;
  nextId_ = id;
  return true;
}

// ----- Identifier, releases, flags -----

void clsArchivio::SetArchiveId(unsigned id) {
  archiveId_ = id;
  archiveIdText_.SetHex(id, /*dropZeros=*/false, 8);
}

int clsArchivio::GetUserRelease(clsString& out) const {
  out = __DATE__ " " __TIME__;
  return userRelease_;
}

void clsArchivio::SetKey(int key) {
  key_ = key;
  keyFlag_ = key != 0 ? 1 : 0;
}

clsString clsArchivio::SolveText(const clsString& formula, bool substitute, bool newState) {
  return current_ ? current_->SolveText(formula, substitute, newState) : clsString();
}

int clsArchivio::GetStatistic(int kind) const {
  if (!base_ || (kind != 0 && kind != 1)) return 0;
  const clsNamedRowSets& registry = base_->GetRowSets();
  int total = 0;
  for (int i = 0; i < registry.Count(); ++i) {
    const clsRowSet* rs = registry.GetItem(i);
    if (!rs) continue;
    total += kind == 0 ? 1 : rs->GetRowCount();
  }
  return total;
}

}  // namespace orvante
