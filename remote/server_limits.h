// The bounds of an archive server: clsServerLimits, every bound with its
// default, and kServerLimits, the one table that says of each its unit,
// the key that sets it in a settings file, how a value out of range is
// taken, and when a change applies. The settings reader (TOrvoVornel), the
// clamp of TOrvanteServer::SetLimits and the README's table of limits all
// come from the table.
#pragma once

#include <string>

#include "remote/login_gate.h"
#include "remote/qarn_tcp_server.h"
#include "remote/stranger_limits.h"

namespace qsockets {

// Every bound of an archive server, with its default. 0 lifts a bound
// (except RequestMemory and LoginPacketBytes, which always hold).
struct clsServerLimits {
  // One request: the packet a connection may send before its login, what
  // the objects decoded from one request may take in memory (counted at
  // their real cost before each is made: a packet of 32 KB may claim
  // millions of empty list entries; a request past it is refused as
  // damaged), the time a request may take to arrive (ms), and what its
  // statements may make and take before they fail: rows, an estimate of
  // their bytes, and milliseconds.
  int LoginPacketBytes = 0x10000;
  long long RequestMemory = 64LL << 20;
  int PacketDeadline = TQarnTcpServer::kDefaultPacketDeadline;
  long long StatementRows = 10000000;
  long long StatementBytes = 1LL << 30;
  long long StatementMilliseconds = 60 * 1000;
  // Requests run one at a time under the server lock, so a statement's time
  // is also what every other request and every login waits: a statement
  // that has run StatementYieldMilliseconds stands aside as soon as another
  // request or a login waits for the lock, and any running statement does
  // once a request has waited that long: the waiting requests run, then it
  // goes on, up to its whole StatementMilliseconds. While it is under way
  // only logins and requests that only read run beside it; the others wait
  // until it has ended, a turn from when they asked at most: past it they
  // are refused, unrun (a session's end and the server's saves, which
  // cannot be refused, wait to its end). A second long statement cannot
  // stand aside while one is under way: it stops (saying that it changed
  // nothing, or a read that it is to ask again) instead.
  long long StatementYieldMilliseconds = 800;
  // One session: the queries it may hold open (past it SqlQuery and SqlJoin
  // are refused with the reason), the notices that may wait for it, and the
  // idle time after which a silent connection is dropped (ms).
  int MaxOpenQueries = 1000;
  // All sessions together, those still giving theirs back included: the
  // queries they may hold open, refused alike. A result takes tens of KB
  // (80 KB over a table of a thousand rows), so that a few sessions each at
  // MaxOpenQueries would take the memory; at 2,000 four sessions hoarding
  // took the server to 446-510 MB, too near 512 MB.
  int MaxOpenQueriesTotal = 1500;
  // All sessions together, alike: the memory their open queries' results
  // take (each result's row slots and the chunks of its references, the
  // rows they stand for staying in their table). A count alone does not
  // bound it: a result grows with its table. An operation that would open a
  // query while they take as much is refused with the reason, for a session
  // whose results take its fair share or more (the bound shared by the
  // sessions holding results): one session's results never starve the
  // others, which take their shares beside it, so all together take twice
  // it at most, each session passing its share by one result (which its
  // statement's budget bounds). With RequestBuffer and ReplyBuffer it bounds what the
  // server holds for its peers beside the archive: 336 MiB by default
  // (368 MiB with the sessions' shares). The password checks come
  // on top: each fills the memory its hash was made with while it runs,
  // LoginCheckLimit checks of the shipped hash's 19 MiB at once, 57 MiB with
  // the default of three; a hash stored with more (the 64 MiB of earlier
  // archives) counts for as many checks, up to all of them. With two
  // checks of 64 MiB the server went past 512 MB under every attack at
  // once (514-577 MB; with one, 461-480 MB), so the checks together fill
  // no more than that one did.
  long long QueryMemory = 32LL << 20;
  int NotifyQueueLimit = TQarnTcpServer::kDefaultNotifyQueueLimit;
  int IdleTimeout = TQarnTcpServer::kDefaultIdleTimeout;
  // The least a peer must take of its reply, in bytes a second over each
  // wait slice (the idle time when shorter than 10 s); a reply that would
  // not fit ReplyBuffer first makes room by closing the connections whose
  // replies have gone slower than that for a second.
  int SendMinRate = TQarnTcpServer::kDefaultSendMinRate;
  // Connections and strangers: the most served at once; a connection that
  // has not logged in within LoginTimeout ms is closed; an address holds at
  // most MaxStrangersPerAddress connections without a login, and all
  // addresses together MaxStrangers (a quarter of MaxClients, so that a
  // logged-in user, or one about to log in, always finds a free slot).
  // Password checks run outside the server lock, at most LoginCheckLimit at
  // once (in checks of the shipped hash's size), the cleanest records
  // first, and an address whose logins failed waits LoginFailureDelay ms
  // before its next check, twice as long after every further failure
  // (clsLoginGate).
  int MaxClients = TQarnTcpServer::kDefaultMaxClients;
  int LoginTimeout = 10000;
  int MaxStrangersPerAddress = clsStrangerLimits::kDefaultPerAddress;
  int MaxStrangers = clsStrangerLimits::ShareOf(TQarnTcpServer::kDefaultMaxClients);
  int LoginCheckLimit = clsLoginGate::kDefaultCheckLimit;
  int LoginFailureDelay = clsLoginGate::kDefaultFailureDelay;
  // The disk: the server's log (which the served archive's log shares)
  // before it moves to "<LogFile>.1", and the served archive's blob files
  // together.
  long long LogLimit = TQarnTcpServer::kDefaultLogLimit;
  long long BlobQuota = 1LL << 30;  // the engine's own default
  // Writes of the whole archive a remote session asks for (Save, and
  // ExportArchive to a file of its own): each runs under the server lock
  // and writes the whole archive, so a peer asking in a loop would hold the
  // lock and the disk. After one, the next is refused with the reason until
  // SaveInterval ms have passed since it ended, and four times as long as
  // it took: they then take a fifth of the time at most, whatever the
  // archive's size. What a refused save would have written stays in memory
  // for the next.
  int SaveInterval = 1000;
  // What remote exports may add to the data folder: an ExportArchive is
  // refused with the reason while the folder (its subfolders included)
  // holds DataFolderQuota bytes or DataFolderFiles files, so the exports
  // pass them by one at most.
  long long DataFolderQuota = 1LL << 30;
  int DataFolderFiles = 10000;
  // The replies of all connections together, from the moment one is built
  // until it has been written (a peer that does not read holds its reply
  // that long): each counted at most what sending it takes beyond the
  // buffer every connection keeps (its grown payload area and two packed
  // copies). A reply that would pass it is not kept: the request gets a
  // refusal reply instead (replies over 64 KB may fill only seven eighths,
  // so a refusal or a short answer still fits). A reply of the largest
  // packet (32 MB) counts some 96 MB, which must fit alone.
  long long ReplyBuffer = 112LL << 20;
  // The requests of all connections together while they are received,
  // read and run: each counted, before it is taken, at its payload as it
  // arrives, twice its plain length before a packed one is unpacked, the
  // objects read from it, and what its statements make (their budget's
  // bytes, taken as they are counted; a statement that would pass it stops
  // with the reason). One bound for both: statements standing aside and
  // those run beside them hold their work at once. A request that would
  // pass it is read past (nothing of it kept) and refused with the reason:
  // "send it again later" while others hold the room, or that it never
  // fits (with the size of its kind that does) when it would pass it
  // alone; over 64 KB a request may fill only seven eighths, so logins and
  // short requests still pass. The largest request (32 MB packed, unpacked
  // and read to RequestMemory) fits alone, and so does a statement of 32
  // MiB: once read, its payload is dropped for its statements' work (an
  // insert of 1,250,000 rows in 32.5 MB runs on an idle server).
  long long RequestBuffer = 192LL << 20;
};

// How a value below a bound's least is taken when it is set.
enum class enLimitFloor : unsigned char {
  kZero,     // below 0 is 0 (no bound)
  kDefault,  // 0 or below is the default: the bound always holds
  kOwn,      // as given: the place that keeps it takes care of it
};

// When a bound set while serving applies.
enum class enLimitApplies : unsigned char {
  kAtOnce,          // to the next request, wait, accept or notice
  kNewConnections,  // to the connections made after it
};

// One bound: its field of clsServerLimits (one of the two pointers), the
// unit the field counts in, the settings key (null: none) and how many of
// the field's units one unit of the key's value is.
struct clsLimitSpec {
  const char* name;
  long long clsServerLimits::*wide;
  int clsServerLimits::*narrow;
  const char* unit;
  const char* key;
  long long keyUnit;
  enLimitFloor floor;
  enLimitApplies applies;

  constexpr long long Get(const clsServerLimits& limits) const {
    return wide ? limits.*wide : static_cast<long long>(limits.*narrow);
  }
  constexpr void Set(clsServerLimits& limits, long long value) const {
    if (wide)
      limits.*wide = value;
    else
      limits.*narrow = static_cast<int>(value);
  }
  constexpr long long Default() const { return Get(clsServerLimits{}); }
  // value clamped as the floor says.
  constexpr long long Clamped(long long value) const {
    if (floor == enLimitFloor::kZero && value < 0) return 0;
    if (floor == enLimitFloor::kDefault && value <= 0) return Default();
    return value;
  }
};

namespace limits_detail {
constexpr long long kMB = 1LL << 20;
constexpr auto kZero = enLimitFloor::kZero;
constexpr auto kDefault = enLimitFloor::kDefault;
constexpr auto kOwn = enLimitFloor::kOwn;
constexpr auto kAtOnce = enLimitApplies::kAtOnce;
constexpr auto kNew = enLimitApplies::kNewConnections;
using L = clsServerLimits;

// Every bound of clsServerLimits, in the order of the README's table.
inline constexpr clsLimitSpec kServerLimits[] = {
    {"LoginPacketBytes", nullptr, &L::LoginPacketBytes, "bytes", nullptr, 1, kDefault, kNew},
    {"RequestMemory", &L::RequestMemory, nullptr, "bytes", "RequestMemoryMB", kMB, kDefault, kNew},
    {"PacketDeadline", nullptr, &L::PacketDeadline, "ms", "PacketDeadline", 1, kOwn, kAtOnce},
    {"StatementRows", &L::StatementRows, nullptr, "rows", "StatementRows", 1, kZero, kAtOnce},
    {"StatementBytes", &L::StatementBytes, nullptr, "bytes", "StatementBytes", 1, kZero, kAtOnce},
    {"StatementMilliseconds", &L::StatementMilliseconds, nullptr, "ms", "StatementSeconds", 1000, kZero,
     kAtOnce},
    {"StatementYieldMilliseconds", &L::StatementYieldMilliseconds, nullptr, "ms", "StatementYieldSeconds",
     1000, kZero, kAtOnce},
    {"MaxOpenQueries", nullptr, &L::MaxOpenQueries, "queries", "MaxOpenQueries", 1, kZero, kAtOnce},
    {"MaxOpenQueriesTotal", nullptr, &L::MaxOpenQueriesTotal, "queries", "MaxOpenQueriesTotal", 1, kZero,
     kAtOnce},
    {"QueryMemory", &L::QueryMemory, nullptr, "bytes", "QueryMemoryMB", kMB, kZero, kAtOnce},
    {"NotifyQueueLimit", nullptr, &L::NotifyQueueLimit, "notices", "NotifyQueueLimit", 1, kOwn, kAtOnce},
    {"IdleTimeout", nullptr, &L::IdleTimeout, "ms", "IdleTimeout", 1, kOwn, kAtOnce},
    {"SendMinRate", nullptr, &L::SendMinRate, "bytes/s", "SendMinRate", 1, kOwn, kAtOnce},
    {"MaxClients", nullptr, &L::MaxClients, "connections", "MaxClients", 1, kOwn, kAtOnce},
    {"LoginTimeout", nullptr, &L::LoginTimeout, "ms", "LoginTimeout", 1, kZero, kNew},
    {"MaxStrangersPerAddress", nullptr, &L::MaxStrangersPerAddress, "connections", "MaxStrangersPerAddress",
     1, kZero, kAtOnce},
    {"MaxStrangers", nullptr, &L::MaxStrangers, "connections", "MaxStrangers", 1, kZero, kAtOnce},
    {"LoginCheckLimit", nullptr, &L::LoginCheckLimit, "checks", "LoginCheckLimit", 1, kOwn, kAtOnce},
    {"LoginFailureDelay", nullptr, &L::LoginFailureDelay, "ms", "LoginFailureDelay", 1, kOwn, kAtOnce},
    {"LogLimit", &L::LogLimit, nullptr, "bytes", "LogLimitMB", kMB, kOwn, kAtOnce},
    {"BlobQuota", &L::BlobQuota, nullptr, "bytes", "BlobQuotaMB", kMB, kZero, kAtOnce},
    {"SaveInterval", nullptr, &L::SaveInterval, "ms", "SaveInterval", 1, kZero, kAtOnce},
    {"DataFolderQuota", &L::DataFolderQuota, nullptr, "bytes", "DataFolderQuotaMB", kMB, kZero, kAtOnce},
    {"DataFolderFiles", nullptr, &L::DataFolderFiles, "files", "DataFolderFiles", 1, kZero, kAtOnce},
    {"ReplyBuffer", &L::ReplyBuffer, nullptr, "bytes", "ReplyBufferMB", kMB, kZero, kAtOnce},
    {"RequestBuffer", &L::RequestBuffer, nullptr, "bytes", "RequestBufferMB", kMB, kZero, kAtOnce},
};
}  // namespace limits_detail

using limits_detail::kServerLimits;

// The table as Markdown, as the README shows it: name, default, unit,
// settings key, when a change applies.
std::string LimitsTableText();

}  // namespace qsockets
