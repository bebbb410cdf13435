// How each kind of argument and result of a remote archive operation
// travels in a packet: Put writes a value as its item, Get reads the item
// back into a value, replacing whatever the value held (so a list that
// comes back holds exactly what the other side sent, never what the caller
// had before followed by it).
//
// Only the kinds listed here travel; an operation with any other parameter
// (a pointer, a raw record) has no remote form, and naming it here fails to
// compile rather than sending something the other side cannot read.
#pragma once

#include "QarnBase/collection.h"
#include "QarnBase/currency.h"
#include "QarnBase/datetime.h"
#include "QarnBase/strings.h"
#include "QarnOrvante/record/row_reference.h"
#include "QarnOrvante/record/table_info.h"
#include "remote/tcp_packet.h"

namespace qsockets::items {

using qarnbase::clsCInts;
using qarnbase::clsCStrings;
using qarnbase::clsCurrency;
using qarnbase::clsDateTime;
using qarnbase::clsStrings;
using clsStringsList = qarnbase::clsCollection<qarnbase::clsStrings>;

// Any other type: no item.
template <class T>
void Put(clsTcpPacket&, const T&) = delete;
template <class T>
void Get(clsTcpPacket&, T&) = delete;

inline void Put(clsTcpPacket& p, int v) { p.Pack_int(v); }
inline void Put(clsTcpPacket& p, unsigned v) { p.Pack_uint(v); }
inline void Put(clsTcpPacket& p, bool v) { p.Pack_bool(v); }
inline void Put(clsTcpPacket& p, char v) { p.Pack_char(v); }
inline void Put(clsTcpPacket& p, double v) { p.Pack_double(v); }
inline void Put(clsTcpPacket& p, unsigned long long v) { p.Pack_int64(static_cast<long long>(v)); }
inline void Put(clsTcpPacket& p, const clsString& v) { p.Pack_string(v); }
inline void Put(clsTcpPacket& p, const clsStrings& v) { p.Pack_strings(v); }
inline void Put(clsTcpPacket& p, const clsCStrings& v) { p.Pack_cstrings(v); }
inline void Put(clsTcpPacket& p, const clsCInts& v) { p.Pack_ints(v); }
inline void Put(clsTcpPacket& p, const orvante::clsTableInfo& v) { p.Pack_tableinfo(v); }
inline void Put(clsTcpPacket& p, const orvante::clsMaster& v) { p.Pack_master(v); }
inline void Put(clsTcpPacket& p, const clsStringsList& v) { p.Pack_stringslist(v); }
inline void Put(clsTcpPacket& p, qarnbase::tagStringCompare v) { p.Pack_enum(static_cast<int>(v)); }
inline void Put(clsTcpPacket& p, const clsCurrency& v) { p.Pack_currency(v); }
inline void Put(clsTcpPacket& p, const clsDateTime& v) { p.Pack_datetime(v); }

inline void Get(clsTcpPacket& p, int& v) { v = p.UnPack_int(); }
inline void Get(clsTcpPacket& p, unsigned& v) { v = p.UnPack_uint(); }
inline void Get(clsTcpPacket& p, bool& v) { v = p.UnPack_bool(); }
inline void Get(clsTcpPacket& p, char& v) { v = p.UnPack_char(); }
inline void Get(clsTcpPacket& p, double& v) { v = p.UnPack_double(); }
inline void Get(clsTcpPacket& p, unsigned long long& v) {
  v = static_cast<unsigned long long>(p.UnPack_int64());
}
inline void Get(clsTcpPacket& p, clsString& v) { p.UnPack_string(v); }
inline void Get(clsTcpPacket& p, clsStrings& v) { p.UnPack_strings(v); }
inline void Get(clsTcpPacket& p, clsCStrings& v) { p.UnPack_cstrings(v); }
// The codec appends int lists and display widths: the value is emptied first.
inline void Get(clsTcpPacket& p, clsCInts& v) {
  v.Clear();
  p.UnPack_ints(v);
}
inline void Get(clsTcpPacket& p, orvante::clsTableInfo& v) {
  v.Clear();
  p.UnPack_tableinfo(v);
}
inline void Get(clsTcpPacket& p, orvante::clsMaster& v) { p.UnPack_master(v); }
inline void Get(clsTcpPacket& p, clsStringsList& v) { p.UnPack_stringslist(v); }
inline void Get(clsTcpPacket& p, qarnbase::tagStringCompare& v) {
  v = static_cast<qarnbase::tagStringCompare>(p.UnPack_enum());
}
inline void Get(clsTcpPacket& p, clsCurrency& v) { p.UnPack_currency(v); }
inline void Get(clsTcpPacket& p, clsDateTime& v) { p.UnPack_datetime(v); }

// Whether a parameter of type T comes back in the reply: a non-const
// reference, which the operation fills or changes.
template <class T>
constexpr bool kReturned = std::is_lvalue_reference_v<T> && !std::is_const_v<std::remove_reference_t<T>>;

}  // namespace qsockets::items
