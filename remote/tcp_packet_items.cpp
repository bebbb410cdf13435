// The tagged items of a packet: one writer and one reader per kind. Every
// reader checks a length against what was received before it trusts it.
#include <cstring>
#include <memory>

#include "QarnBase/exception.h"
#include "QarnOrvante/record/row_reference.h"
#include "QarnOrvante/record/table_info.h"
#include "remote/byte_order.h"
#include "remote/socket.h"
#include "remote/tcp_packet.h"

namespace qsockets {

using qarnbase::clsCollection;
using qarnbase::clsCStrings;
using qarnbase::clsCurrency;
using qarnbase::clsDateTime;
using qarnbase::clsIntegers;
using qarnbase::clsPCollection;
using qarnbase::clsStrings;

namespace {

// Integer item: tag byte and four bytes.
constexpr int kIntItemSize = 5;

// The entries a delimited text of a table description splits into.
long long Pieces(const clsString& text, char delimiter) {
  // One more than the number of delimiters, so "a,b,c" gives 3 and an empty text gives 1. The
  // total is 64 bits wide because UnPack_tableinfo multiplies it by a cost per entry.
  long long n = 1;
  for (int i = 0; i < text.Length(); ++i) n += text.Data()[i] == delimiter;
  return n;
}

}  // namespace

// ----- writing -----

void clsTcpPacket::Store(const void* bytes, int n) {
  // A negative length would turn into a huge size_t in memcpy. Room is not reserved here: the
  // caller must have called Ensure for these bytes, as Pack_string does.
  if (n <= 0) return;
  std::memcpy(Payload() + cursor_, bytes, static_cast<size_t>(n));
  cursor_ += n;
}

void clsTcpPacket::PushByte(unsigned char byte) {
  Ensure(1);
  Payload()[cursor_++] = static_cast<char>(byte);
}

void clsTcpPacket::Pack_char(char value) {
  Ensure(2);
  Payload()[cursor_++] = static_cast<char>(TAG_CHAR);
  Payload()[cursor_++] = value;
}

void clsTcpPacket::Pack_int(int value) {
  Ensure(kIntItemSize);
  Payload()[cursor_++] = static_cast<char>(TAG_INT);
  StoreLE32(Payload() + cursor_, static_cast<uint32_t>(value));
  cursor_ += 4;
}

void clsTcpPacket::Pack_uint(unsigned int value) {
  Ensure(kIntItemSize);
  Payload()[cursor_++] = static_cast<char>(TAG_UINT);
  StoreLE32(Payload() + cursor_, value);
  cursor_ += 4;
}

// Overwrites the value of an int item already packed and leaves cursor_ where it is; at is the
// payload offset of the item's tag. The whole item must lie before cursor_: with cursor_ at 12,
// the last offset accepted is 7.
void clsTcpPacket::SetIntAt(int at, int value) {
  if (at < 0 || at + kIntItemSize > cursor_ || static_cast<uint8_t>(Payload()[at]) != TAG_INT)
    throw qarnbase::clsException("clsTcpPacket: no int item there");
  StoreLE32(Payload() + at + 1, static_cast<uint32_t>(value));
}

// A boolean is nothing but its tag, so swapping the tag changes the value without moving the items
// behind it.
void clsTcpPacket::SetBoolAt(int at, bool value) {
  if (at < 0 || at >= cursor_ ||
      (static_cast<uint8_t>(Payload()[at]) != TAG_TRUE && static_cast<uint8_t>(Payload()[at]) != TAG_FALSE))
    throw qarnbase::clsException("clsTcpPacket: no boolean item there");
  Payload()[at] = static_cast<char>(value ? TAG_TRUE : TAG_FALSE);
}

// An empty text takes one byte. Any other is a tag, its length as a full int item, then the bytes:
// "abc" takes 1 + 5 + 3 = 9.
void clsTcpPacket::Pack_string(const clsString& text) {
  const int n = text.Data() ? text.Length() : 0;
  if (n <= 0) {
    PushByte(TAG_EMPTY_STRING);
    return;
  }
  // Reserves the text's bytes too, since Store writes without asking for room.
  Ensure(1 + kIntItemSize + n);
  Payload()[cursor_++] = static_cast<char>(TAG_STRING);
  Pack_int(n);
  Store(text.Data(), n);
}

void clsTcpPacket::Pack_strings(const clsStrings& list) {
  PushByte(TAG_STRINGS);
  Pack_int(list.Count());
  for (int i = 0; i < list.Count(); ++i) {
    Pack_string(list.GetKeyText(i));
    Pack_string(list.GetString(i));
  }
}

void clsTcpPacket::Pack_cstrings(const clsCStrings& list) {
  PushByte(TAG_CSTRINGS);
  Pack_int(list.Count());
  for (int i = 0; i < list.Count(); ++i) {
    const clsString* item = list.GetItem(i);
    // A null slot is sent as an empty string, so that the items written still match the count sent
    // before them.
    Pack_string(item ? *item : clsString());
  }
}

void clsTcpPacket::Pack_master(const orvante::clsMaster& master) {
  PushByte(TAG_MASTER);
  Pack_int(master.MasterQuery);
  Pack_string(master.MasterField);
  Pack_string(master.DetailField);
}

// The order of the calls is the format: nothing on the wire names a field. UnPack_tableinfo reads
// the same sequence, so a field added, moved or retyped here must change there in the same way.
void clsTcpPacket::Pack_tableinfo(const orvante::clsTableInfo& info) {
  PushByte(TAG_TABLEINFO);
  Pack_int(info.RowCount);
  Pack_int(info.FolderId);
  Pack_int(info.AutoIncIndex);
  Pack_int(info.AutoIncValue);
  Pack_int(info.Corrupted);
  Pack_string(info.TableName);
  Pack_string(info.GetFields());
  Pack_string(info.GetTempFields());
  Pack_string(info.FieldTypes);
  Pack_string(info.OrderBy);
  Pack_string(info.PrimaryKey);
  Pack_string(info.Filter);
  Pack_int(info.Filtered);
  Pack_int(info.DisplayWidths.Count());
  for (int i = 0; i < info.DisplayWidths.Count(); ++i) Pack_int(info.DisplayWidths.GetValue(i));
  // Only zero or non-zero survives the trip: a value of 2 comes back as 1. The same holds for
  // OriginalQuery.
  Pack_bool(info.Transient != 0);
  Pack_string(info.ExternalDB);
  Pack_bool(info.OriginalQuery != 0);
  Pack_string(info.GetLinkFields());
  Pack_string(info.FastGet);
  Pack_string(info.GetFormulas());
}

void clsTcpPacket::Pack_integers(const clsIntegers& list) {
  PushByte(TAG_INTEGERS);
  Pack_int(list.Count());
  for (int i = 0; i < list.Count(); ++i) {
    Pack_string(list.GetKey(i));
    Pack_int(list.GetInt(i));
  }
}

void clsTcpPacket::Pack_ints(const clsPCollection<int>& list) {
  PushByte(TAG_INTS);
  Pack_int(list.Count());
  for (int i = 0; i < list.Count(); ++i) Pack_int(list.GetValue(i));
}

void clsTcpPacket::Pack_bool(bool value) { PushByte(value ? TAG_TRUE : TAG_FALSE); }

// Mantissa and decimals follow the one tag as bare numbers, without tags of their own: 1 + 8 + 4 =
// 13 bytes.
void clsTcpPacket::Pack_currency(const clsCurrency& value) {
  Ensure(1 + 8 + 4);
  Payload()[cursor_++] = static_cast<char>(TAG_CURRENCY);
  StoreLE64(Payload() + cursor_, static_cast<uint64_t>(value.GetMantissa()));
  StoreLE32(Payload() + cursor_ + 8, static_cast<uint32_t>(value.GetDecimals()));
  cursor_ += 12;
}

void clsTcpPacket::Pack_enum(int value) {
  PushByte(TAG_ENUM);
  Pack_int(value);
}

void clsTcpPacket::Pack_double(double value) {
  uint64_t bits;
  static_assert(sizeof bits == sizeof value);
  // The bit pattern is copied rather than the value converted, so that UnPack_double gets back
  // exactly the same bits.
  std::memcpy(&bits, &value, sizeof bits);
  Ensure(9);
  Payload()[cursor_++] = static_cast<char>(TAG_DOUBLE);
  StoreLE64(Payload() + cursor_, bits);
  cursor_ += 8;
}

void clsTcpPacket::Pack_datetime(const clsDateTime& value) {
  PushByte(TAG_DATETIME);
  Pack_string(value.ToBytes());
}

void clsTcpPacket::Pack_stringslist(const clsCollection<clsStrings>& lists) {
  PushByte(TAG_STRINGSLIST);
  Pack_int(lists.Count());
  for (int i = 0; i < lists.Count(); ++i) {
    const clsStrings* list = lists.GetItem(i);
    if (list) {
      Pack_strings(*list);
    } else {
      Pack_strings(clsStrings());  // an empty slot travels as an empty list
    }
  }
}

void clsTcpPacket::Pack_int64(long long value) {
  Ensure(9);
  Payload()[cursor_++] = static_cast<char>(TAG_INT64);
  StoreLE64(Payload() + cursor_, static_cast<uint64_t>(value));
  cursor_ += 8;
}

// ----- reading -----

uint32_t clsTcpPacket::Load32() {
  CheckRead(4);
  uint32_t v = LoadLE32(Payload() + cursor_);
  cursor_ += 4;
  return v;
}

uint64_t clsTcpPacket::Load64() {
  CheckRead(8);
  uint64_t v = LoadLE64(Payload() + cursor_);
  cursor_ += 8;
  return v;
}

unsigned char clsTcpPacket::PopByte() {
  CheckRead(1);
  return static_cast<unsigned char>(Payload()[cursor_++]);
}

void clsTcpPacket::CheckCode(char tag) {
  // Both sides are compared as unsigned bytes: where char is signed, a tag above 127 would
  // otherwise be negative and never match. The tag is consumed either way.
  if (PopByte() != static_cast<unsigned char>(tag)) Damaged("clsTcpPacket::CheckCode failed!");
}

char clsTcpPacket::UnPack_char() {
  CheckCode(TAG_CHAR);
  return static_cast<char>(PopByte());
}

int clsTcpPacket::UnPack_int() {
  CheckCode(TAG_INT);
  return static_cast<int32_t>(Load32());
}

unsigned int clsTcpPacket::UnPack_uint() {
  CheckCode(TAG_UINT);
  return Load32();
}

// Refuses a count that the bytes left cannot hold, given the least size of an entry. With 20 bytes
// left and minEntry 5, a count of 4 passes and 5 does not. Dividing avoids the overflow that n *
// minEntry could give. minEntry must be above zero.
int clsTcpPacket::UnPack_count(int minEntry) {
  const int n = UnPack_int();
  const int rest = wireSize_ - kHeaderSize - cursor_;
  if (n < 0 || n > rest / minEntry) Damaged("clsTcpPacket: Read Buffer Overflow!");
  return n;
}

// Keeps the running total of what decoding costs in memory. Readers call it before they build
// their lists, so a packet over the limit is refused before the memory is taken.
void clsTcpPacket::Spend(long long bytes) {
  decoded_ += bytes;
  if (decoded_ > decodeLimit_) Damaged(kDecodeLimitExceeded);
  if (holder_ && decoded_ > granted_) HoldDecoded(decoded_);
}

void clsTcpPacket::HoldDecoded(long long bytes) {
  if (!holder_ || bytes <= granted_) return;
  // Asks for kHoldStep more than is needed, so that the small amounts that follow return early
  // above instead of going to the holder each time. If the step were 1000, a need of 300 would ask
  // for 1300.
  const long long wanted = bytes + kHoldStep;
  if (!holder_->HoldReceipt(receiptBytes_ + wanted)) {
    // The size needed and the plain size are noted before Damaged ends the reading.
    skippedNeed_ = receiptBytes_ + wanted;
    skippedPlain_ = wireSize_ - kHeaderSize;
    Damaged(kNoRoom);
  }
  granted_ = wanted;
}

int clsTcpPacket::UnPack_entries(int minEntry, long long cost) {
  const int n = UnPack_count(minEntry);
  // All n entries are charged in one go, before the caller's loop creates the first. The product
  // is 64 bits wide because cost is.
  Spend(n * cost);
  return n;
}

// Returns a view, not a copy: into the payload for a plain text, into the unpacker's output for a
// packed one. Use or copy it before the packet changes or another text is unpacked. kept decides
// only whether a plain text is charged; a packed one always is.
std::string_view clsTcpPacket::ReadText(bool kept) {
  const unsigned char tag = PopByte();
  if (tag == TAG_EMPTY_STRING) return {};
  if (tag != TAG_STRING && tag != TAG_PACKED_STRING) Damaged("Invalid string in packet");
  const int n = UnPack_int();
  CheckRead(n);
  const char* at = Payload() + cursor_;
  if (tag == TAG_STRING || n == 0) {
    if (kept) Spend(kTextCost + static_cast<long long>(n));
    cursor_ += n;
    return {at, static_cast<size_t>(n)};
  }
  // Never written by this system; a block that does not unpack is a damaged
  // packet, and so is one that would unpack beyond what is left of the
  // decode limit: a few bytes each, many such blocks would otherwise claim
  // gigabytes from one small packet.
  Spend(kTextCost);
  // With a limit of 1000 and 900 already spent, the block may unpack to 100 bytes. The cap of 1 <<
  // 30 also keeps the value within the unsigned that SetMaxOutput is given.
  long long room = decodeLimit_ - decoded_;
  if (room < 0) room = 0;
  if (room > (1u << 30)) room = 1u << 30;
  // What the block may unpack to is held before it is unpacked.
  HoldDecoded(decoded_ + room);
  qarnbase::clsCompressLZ& lz = Unpacker();
  lz.SetMaxOutput(static_cast<unsigned>(room));
  const bool ok = lz.Decompress({at, n});
  // The unpacker is held by reference and outlives this call, so the narrowed limit is put back
  // before a failure can leave the method.
  lz.SetMaxOutput(1u << 30);
  cursor_ += n;
  if (!ok) Damaged("Invalid string in packet");
  Spend(lz.OutputSize());
  return {lz.Output(), static_cast<size_t>(lz.OutputSize())};
}

void clsTcpPacket::UnPack_string(clsString& out) {
  // Cleared first, so that an empty item leaves no earlier text behind.
  out.Clear();
  const std::string_view text = ReadText(/*kept=*/true);
  if (!text.empty()) out.SetBytes(text.data(), static_cast<int>(text.size()));
}

void clsTcpPacket::UnPack_strings(clsStrings& out) {
  out.Clear(true);
  CheckCode(TAG_STRINGS);
  const int n = UnPack_entries(2, kEntryCost + 2 * kTextCost);  // two texts of at least one byte
  clsString key, text;
  for (int i = 0; i < n; ++i) {
    UnPack_string(key);
    UnPack_string(text);
    out.AddValue(key, text);
  }
}

void clsTcpPacket::UnPack_cstrings(clsCStrings& out) {
  out.Clear();
  CheckCode(TAG_CSTRINGS);
  const int n = UnPack_entries(1, kEntryCost + kTextCost);
  // Counted against the decode limit above: the list takes its slots at
  // once rather than growing through a copy of them per step.
  out.SetCapacity(n);
  for (int i = 0; i < n; ++i) {
    // The pointer owns the string until the list has taken it: if reading throws, or Add returns a
    // negative index, the string is freed here.
    auto item = std::make_unique<clsString>();
    UnPack_string(*item);
    if (out.Add(item.get()) >= 0) item.release();
  }
}

void clsTcpPacket::UnPack_master(orvante::clsMaster& out) {
  CheckCode(TAG_MASTER);
  out.MasterQuery = UnPack_int();
  UnPack_string(out.MasterField);
  UnPack_string(out.DetailField);
}

void clsTcpPacket::UnPack_tableinfo(orvante::clsTableInfo& out) {
  CheckCode(TAG_TABLEINFO);
  out.RowCount = UnPack_int();
  out.FolderId = UnPack_int();
  out.AutoIncIndex = UnPack_int();
  out.AutoIncValue = UnPack_int();
  out.Corrupted = UnPack_int();
  clsString text;
  UnPack_string(out.TableName);
  // Each delimited text becomes a list: its entries count before it is
  // split.
  auto split = [&](char delimiter) {
    // Every split reads into the same text, so its setter must run before the next split
    // overwrites it. "id,name,price" is charged as three entries.
    UnPack_string(text);
    Spend(Pieces(text, delimiter) * (kEntryCost + kTextCost));
  };
  split(',');
  out.SetFields(text);
  split(',');
  out.SetTempFields(text);
  UnPack_string(out.FieldTypes);
  UnPack_string(out.OrderBy);
  UnPack_string(out.PrimaryKey);
  UnPack_string(out.Filter);
  out.Filtered = UnPack_int();
  const int widths = UnPack_entries(kIntItemSize, kEntryCost);
  for (int i = 0; i < widths; ++i) out.DisplayWidths.AddCopy(UnPack_int());
  out.Transient = UnPack_bool() ? 1 : 0;
  UnPack_string(out.ExternalDB);
  out.OriginalQuery = UnPack_bool() ? 1 : 0;
  split(',');
  out.SetLinkFields(text);
  UnPack_string(out.FastGet);
  // Formulas are separated by a carriage return, not by the comma of the field lists.
  split('\r');
  out.SetFormulas(text);
}

void clsTcpPacket::UnPack_integers(clsIntegers& out) {
  CheckCode(TAG_INTEGERS);
  // The smallest entry is an empty key of one byte and an int item of five, so 100 bytes left
  // allow at most 16 entries.
  const int n = UnPack_entries(1 + kIntItemSize, kEntryCost + kTextCost);
  clsString key;
  for (int i = 0; i < n; ++i) {
    // The key is read in a statement of its own because it comes before the number on the wire.
    UnPack_string(key);
    out.AddValue(key, UnPack_int());
  }
}

void clsTcpPacket::UnPack_ints(clsPCollection<int>& out) {
  CheckCode(TAG_INTS);
  const int n = UnPack_entries(kIntItemSize, kEntryCost);
  // The values are added after those the list already holds.
  for (int i = 0; i < n; ++i) out.AddCopy(UnPack_int());
}

bool clsTcpPacket::UnPack_bool() {
  const unsigned char tag = PopByte();
  if (tag == TAG_FALSE) return false;
  if (tag == TAG_TRUE) return true;
  // No return follows, so this relies on Damaged not coming back.
  Damaged("UnPack_bool failed!");
}

void clsTcpPacket::UnPack_currency(clsCurrency& out) {
  CheckCode(TAG_CURRENCY);
  // One check covers both numbers, as they are read without tags in between.
  CheckRead(12);
  const int64_t mantissa = static_cast<int64_t>(LoadLE64(Payload() + cursor_));
  const int32_t decimals = static_cast<int32_t>(LoadLE32(Payload() + cursor_ + 8));
  cursor_ += 12;
  out = clsCurrency::FromMantissa(mantissa, decimals);
}

int clsTcpPacket::UnPack_enum() {
  CheckCode(TAG_ENUM);
  // The number is returned as received; whether it is a valid value of the enum is for the caller
  // to check.
  return UnPack_int();
}

double clsTcpPacket::UnPack_double() {
  CheckCode(TAG_DOUBLE);
  const uint64_t bits = Load64();
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void clsTcpPacket::UnPack_datetime(clsDateTime& out) {
  CheckCode(TAG_DATETIME);
  clsString bytes;
  UnPack_string(bytes);
  out.FromBytes(bytes);
}

void clsTcpPacket::UnPack_stringslist(clsCollection<clsStrings>& out) {
  out.Clear(true);
  CheckCode(TAG_STRINGSLIST);
  // An empty list takes only 6 bytes on the wire but a whole clsStrings object in memory, so the
  // object's size is part of the charge. UnPack_strings then charges the contents of each list.
  const int n = UnPack_entries(1 + kIntItemSize,
                               kEntryCost + static_cast<long long>(sizeof(clsStrings)));  // tag 6 and a count
  for (int i = 0; i < n; ++i) {
    auto list = std::make_unique<clsStrings>();
    UnPack_strings(*list);
    if (out.Add(list.get()) >= 0) list.release();
  }
}

long long clsTcpPacket::UnPack_int64() {
  CheckCode(TAG_INT64);
  return static_cast<long long>(Load64());
}

}  // namespace qsockets
