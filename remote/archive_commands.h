// The remote commands of the archive, generated from the operation table of
// TOrvanteArchive (archive_operations.h), so that the numbering exists once:
// the command code of each operation, how the client treats it, and its
// signature for the code that packs and unpacks its arguments.
//
// Codes: 0 and 1 are no command, 2 the server's extension hook, 3 the remote
// form of Reload (is the server's archive connected), 4 to 11 the operations
// without a remote form, then every further operation in table order up to
// 208; CreateTablesFromStrings and StoreMail have none, since they work
// through other operations.
#pragma once

#include "QarnOrvante/archive/component/orvante_archive.h"

namespace qsockets {

// One more than the highest command code.
constexpr int kCommandCount = 209;
constexpr int kCommandVirtualFunction = 2;
constexpr int kCommandConnected = 3;
constexpr int kCommandLogin = 25;

// The status word that opens a reply: 0 the operation's answer, 2 a
// notification, 1 a refusal, followed by the reason the server logged.
constexpr int kReplyDone = 0;
constexpr int kReplyRefused = 1;
constexpr int kReplyNotice = 2;

// How the client makes an operation when it has a server.
enum class enRemote {
  Remote,     // one request and its reply
  Refused,    // an operation on a file of its own: refused in TCP mode
  Local,      // EnableDebugLog: always the client's own archive
  Inherited,  // no command: the inherited body works through other operations
};

constexpr enRemote RemoteMode(int number) {
  const int code = RemoteCommandCode(number);
  if (code < 0) return enRemote::Inherited;
  if (code >= 4 && code <= 11) return enRemote::Refused;
  if (code == 24) return enRemote::Local;
  return enRemote::Remote;
}

// The operations by number, in a namespace of their own that knows the
// names the operation table writes its types with.
namespace commands {

using clsString = TOrvanteArchive::clsString;
using clsStrings = TOrvanteArchive::clsStrings;
using clsCStrings = TOrvanteArchive::clsCStrings;
using clsCInts = TOrvanteArchive::clsCInts;
using clsCurrency = TOrvanteArchive::clsCurrency;
using clsDateTime = TOrvanteArchive::clsDateTime;
using clsStringsList = TOrvanteArchive::clsStringsList;
using tagStringCompare = TOrvanteArchive::tagStringCompare;
using clsTableInfo = TOrvanteArchive::clsTableInfo;
using clsMaster = TOrvanteArchive::clsMaster;
using clsRowSet = TOrvanteArchive::clsRowSet;
using archivio_mailtypes = TOrvanteArchive::archivio_mailtypes;

// Whether a parameter list, as the operation table writes it, opens with a
// query index ("(int query" followed by ',' or ')').
constexpr bool OpensWithQuery(const char* params) {
  const char* want = "(int query";
  while (*want && *params == *want) ++want, ++params;
  return !*want && (*params == ',' || *params == ')');
}

// Operation No: its signature, name and command code, whether its first
// parameter is a query index, and a call of it on a component through the
// component's own (virtual) operation.
template <int No>
struct Operation;

#define QARN_OPERATION_TRAITS(no, name, ret, params, ...)        \
  template <>                                                    \
  struct Operation<no> {                                         \
    using Signature = ret params;                                \
    static constexpr const char* kName = #name;                  \
    static constexpr int kCode = RemoteCommandCode(no);          \
    static constexpr bool kTakesQuery = OpensWithQuery(#params); \
    template <class Archive, class... A>                         \
    static decltype(auto) Call(Archive& archive, A&... args) {   \
      return archive.name(args...);                              \
    }                                                            \
  };
QARN_ARCHIVE_OPERATIONS(QARN_OPERATION_TRAITS)
#undef QARN_OPERATION_TRAITS

// The operation number of each command code; 0 for codes without one.
constexpr int OperationOfCode(int code) {
  for (int no = 1; no <= kArchiveOperationCount; ++no)
    if (RemoteCommandCode(no) == code) return no;
  return 0;
}

}  // namespace commands
}  // namespace qsockets
