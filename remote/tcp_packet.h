// clsTcpPacket: the one message of the remote archive protocol.
//
// A packet is a 24-byte header and a payload of tagged items. The object is
// at once the buffer values are written into, the framing that travels over
// a connected clsSocket, and the cursor values are read back with; one
// object serves many exchanges (Clear, pack, Send; Receive, unpack).
//
// Header, little-endian:
//   0  magic 0x5F
//   4  plain payload length (0..kMaxPlainLength)
//   8  wire payload length (0..plain): smaller means one LZ block follows
//  12  tag: the sender's user id
//  16  send time: the 8 packed bytes of clsDateTime
//
// Items: a tag byte, then the value (see the Pack_ operations). Readers check
// every length against what was received before they use it; a malformed
// packet throws one of the texts below (qarnbase::clsCorruptData, a
// clsException, whose report Damage() keeps), never reads outside the buffer
// and never allocates what it claims:
//   "clsTcpPacket: Read Buffer Overflow!", "clsTcpPacket: Null Buffer!",
//   "clsTcpPacket::CheckCode failed!", "UnPack_bool failed!",
//   "Invalid string in packet".
//
// Not thread-safe: one thread owns an exchange.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "QarnBase/collection.h"
#include "QarnBase/compress.h"
#include "QarnBase/currency.h"
#include "QarnBase/datetime.h"
#include "QarnBase/file.h"
#include "QarnBase/pcollection.h"
#include "QarnBase/string.h"
#include "QarnBase/strings.h"
#include "remote/lz_packer.h"

namespace orvante {
class clsMaster;
class clsTableInfo;
}  // namespace orvante

namespace qsockets {

using qarnbase::clsString;

class clsSocket;

class clsTcpPacket {
 public:
  static constexpr int kHeaderSize = 24;
  static constexpr uint32_t kMagic = 0x5F;
  // The payload area a new packet starts with.
  static constexpr int kInitialCapacity = 0x100000;
  // The largest plain payload a receiver accepts (32 MiB).
  static constexpr int kMaxPlainLength = 0x2000000;
  // Payloads up to this many bytes are never packed.
  static constexpr int kPackThreshold = 32;
  // The remote command whose arguments carry a password: its payload never
  // goes into the binary log.
  static constexpr int kLoginCommand = 25;

  // Item tags.
  enum : uint8_t {
    TAG_CHAR = 0,
    TAG_INT = 1,
    TAG_UINT = 2,
    TAG_STRING = 3,
    TAG_PACKED_STRING = 4,
    TAG_EMPTY_STRING = 5,
    TAG_STRINGS = 6,
    TAG_CSTRINGS = 7,
    TAG_MASTER = 8,
    TAG_TABLEINFO = 9,
    TAG_INTEGERS = 10,
    TAG_INTS = 11,
    TAG_FALSE = 13,
    TAG_TRUE = 14,
    TAG_CURRENCY = 15,
    TAG_ENUM = 16,
    TAG_DOUBLE = 17,
    TAG_DATETIME = 18,
    TAG_STRINGSLIST = 19,
    TAG_INT64 = 20,
  };

  // The capacity a server connection's packet starts with and is brought
  // back to after a large exchange.
  static constexpr int kServerCapacity = 0x10000;
  // Payload bytes a receipt reads at a time while the buffer still grows.
  static constexpr int kReceivePiece = 0x10000;

  // keepOwnTag: a receipt keeps UserId instead of adopting the header's tag
  // (a server connection, whose user id its own login assigned).
  // initialCapacity: the payload area to start with (at least 1 byte).
  explicit clsTcpPacket(bool keepOwnTag = false, int initialCapacity = kInitialCapacity);
  virtual ~clsTcpPacket();
  clsTcpPacket(const clsTcpPacket&) = delete;
  clsTcpPacket& operator=(const clsTcpPacket&) = delete;

  // A new message: first header word 0, cursor 0, send time now.
  void Clear();
  // Back to the start for reading: first header word 0, cursor 0.
  void Rewind();
  // After a send 24 + the payload bytes sent; after a receipt 24 + the plain
  // length. Reading stops there.
  int GetWireSize() const { return wireSize_; }
  int GetCursor() const { return cursor_; }
  int GetCapacity() const { return capacity_; }
  bool KeepsOwnTag() const { return keepOwnTag_; }
  // Checks (QARN_DCHECK) what always holds: the cursor inside the payload
  // area, and a wire size (when there is one) of a header and at most the
  // payload area. Reading keeps the cursor within the wire size (CheckRead).
  void CheckInvariants() const;
  // The header and payload bytes (kHeaderSize + capacity).
  const char* Buffer() const { return buffer_; }
  // What the packet's payload and the packed texts read from it may come
  // to together: the largest payload its receiver took (kMaxPlainLength, or
  // the socket's PacketLimit below it).
  int UnpackLimit() const { return unpackLimit_; }
  // What the objects read from the packet since the last Rewind may take
  // in memory together, in bytes: the socket's DecodeLimit when it names
  // one, else kDecodeFactor times the payload limit of the receipt.
  static constexpr int kDecodeFactor = 2;
  // The damage of a packet whose objects would pass DecodeLimit.
  static constexpr const char* kDecodeLimitExceeded = "clsTcpPacket: Decode Limit Exceeded!";
  // The damage of a packet whose objects the receiving server has no room
  // for (its socket's HoldReceipt refused them).
  static constexpr const char* kNoRoom = "clsTcpPacket: No Room For The Request!";
  // A receipt on a server's connection holds, through the socket's
  // HoldReceipt, what it takes before taking it: the payload as it arrives,
  // the room to unpack it (twice the plain length: the unpacked block and
  // the payload area it is copied to) and the decoded objects, asked for
  // kHoldStep bytes ahead at a time.
  static constexpr int kHoldStep = 32 << 10;
  // What the last receipt holds now (0 on a socket that holds nothing).
  long long ReceiptHeld() const { return holder_ ? receiptBytes_ + granted_ : 0; }
  // Whether the last receipt's payload was read and dropped because the
  // receiving server had no room for it: the packet is then empty.
  bool Skipped() const { return skipped_; }
  // Of a packet read past, or whose objects found no room: what its
  // receipt would have held at least, and its plain length, so that one
  // that could never be held is told so.
  long long SkippedNeed() const { return skippedNeed_; }
  int SkippedPlain() const { return skippedPlain_; }
  long long DecodeLimit() const { return decodeLimit_; }
  // What the readers have counted since the last Rewind.
  long long Decoded() const { return decoded_; }
  // The in-memory cost a reader counts for a text object (its heap block
  // and slack; its bytes come on top) and for one entry of a list (its node,
  // its slot, a key).
  static constexpr int kTextCost = 48;
  static constexpr int kEntryCost = 112;
  // The first damage a reader met since the last Rewind (a receipt
  // rewinds): its text, the payload offset and the reader that saw it.
  const qarnbase::clsDamage& Damage() const { return damage_; }

  // What writing throws when an item would take the payload past
  // kMaxPlainLength, which no receiver takes: the item is not written and
  // the area does not grow for it, so a message that can never be sent is
  // given up at once, at no more cost than the bytes it holds.
  struct clsTooLarge : qarnbase::clsException {
    clsTooLarge() : qarnbase::clsException(kTooLarge) {}
  };
  static constexpr const char* kTooLarge = "clsTcpPacket: Payload Too Large!";
  // Asked before the payload area grows while a message is written, with
  // the capacity it would grow to and the payload bytes it will then hold:
  // it charges the growth to whoever answers for the message (a server's
  // reply to its request), and throws to refuse it; the area then stays as
  // it was. None by default.
  using GrowthCharge = std::function<void(long long capacity, long long payload)>;
  void SetGrowthCharge(GrowthCharge charge) { growthCharge_ = std::move(charge); }
  // How many times the payload area has been allocated again to grow.
  long long Growths() const { return growths_; }

  // Writes the header and the payload (packed when that is smaller and the
  // payload is longer than kPackThreshold). False when the socket is missing
  // or not connected, the payload exceeds kMaxPlainLength (no receiver would
  // take it), or a write fails; the packet then keeps its content. On
  // success the cursor is the wire payload length and, with clear, the
  // packet is cleared.
  bool Send(clsSocket* socket, bool clear);
  // Reads one packet into this object and rewinds it for reading. False on
  // any failure; a malformed header or block, a packet above the socket's
  // PacketLimit, a stalled or failed read close the socket. The buffer grows
  // with the bytes that actually arrive, not with the length the header
  // claims: a peer that announces 32 MB and sends little costs little.
  bool Receive(clsSocket* socket);
  // Gives memory back after a large exchange: a payload area above
  // keepCapacity is replaced by one of keepCapacity bytes (the content is
  // dropped; call it between messages), and the packing and unpacking
  // buffers grown beyond it are freed.
  void ReleaseLarge(int keepCapacity);
  // Once a received request has been read into objects of their own: its
  // payload goes as ReleaseLarge drops it, and of its receipt only what
  // those objects take stays held, so that a statement of 32 MB does not
  // hold its packet beside its text while it runs.
  void DropPayload(int keepCapacity);
  // Appends the binary log record of the packet to file (nothing when the
  // file is not open). A login's arguments are left out. False at the first
  // value that cannot be written.
  bool LogTo(qarnbase::clsFile& file) const;

  // The tag written into every header sent.
  int UserId = 0;

  // Whether Send packs payloads above kPackThreshold (on by default, as the
  // protocol has it). Packing at zlib's highest level costs some 25 ms per
  // MB; a link that carries mostly packed data (pictures, sound) can turn it
  // off. Receivers read both forms either way.
  void SetPacking(bool on) { packing_ = on; }
  bool GetPacking() const { return packing_; }

  // ----- Writing: each appends an item at the cursor. -----
  void PushByte(unsigned char byte);
  void Pack_char(char value);
  void Pack_int(int value);
  void Pack_uint(unsigned int value);
  // Tag 3, or tag 5 alone for an empty text.
  void Pack_string(const clsString& text);
  void Pack_strings(const qarnbase::clsStrings& list);
  void Pack_cstrings(const qarnbase::clsCStrings& list);
  void Pack_master(const orvante::clsMaster& master);
  void Pack_tableinfo(const orvante::clsTableInfo& info);
  void Pack_integers(const qarnbase::clsIntegers& list);
  void Pack_ints(const qarnbase::clsPCollection<int>& list);
  void Pack_bool(bool value);
  void Pack_currency(const qarnbase::clsCurrency& value);
  void Pack_enum(int value);
  void Pack_double(double value);
  void Pack_datetime(const qarnbase::clsDateTime& value);
  void Pack_stringslist(const qarnbase::clsCollection<qarnbase::clsStrings>& lists);
  void Pack_int64(long long value);

  // Rewrite the value of an int item or a boolean item written before at
  // payload offset at (where the cursor stood when it was packed): a count
  // or a result known only once what follows it has been written.
  void SetIntAt(int at, int value);
  void SetBoolAt(int at, bool value);

  // ----- Reading: each reads an item at the cursor. -----
  unsigned char PopByte();
  // Pops one byte; throws "clsTcpPacket::CheckCode failed!" unless it is tag.
  void CheckCode(char tag);
  char UnPack_char();
  int UnPack_int();
  unsigned int UnPack_uint();
  // Accepts tags 3, 4 (an LZ block) and 5. The texts of tag 4 unpack
  // within what is left of DecodeLimit: a block that would take more is
  // refused before anything is allocated for it.
  void UnPack_string(clsString& out);
  // Clears out first; entries are added with their keys, duplicates kept.
  void UnPack_strings(qarnbase::clsStrings& out);
  // Clears out first.
  void UnPack_cstrings(qarnbase::clsCStrings& out);
  // A text item read as UnPack_string reads it, without making an object:
  // its bytes, valid until the next read. Nothing is counted against
  // DecodeLimit but what a tag 4 text unpacks to. For a reader that turns a
  // long list into something else at once (a batch of rows into lines).
  std::string_view UnPack_text() { return ReadText(/*kept=*/false); }
  // What is left to read of the payload, in bytes.
  int Remaining() const { return wireSize_ - kHeaderSize - cursor_; }
  void UnPack_master(orvante::clsMaster& out);
  // Display widths are appended to out's list.
  void UnPack_tableinfo(orvante::clsTableInfo& out);
  // Appends to out.
  void UnPack_integers(qarnbase::clsIntegers& out);
  // Appends to out.
  void UnPack_ints(qarnbase::clsPCollection<int>& out);
  bool UnPack_bool();
  void UnPack_currency(qarnbase::clsCurrency& out);
  int UnPack_enum();
  double UnPack_double();
  void UnPack_datetime(qarnbase::clsDateTime& out);
  // Clears out first; the collection owns the lists it gets.
  void UnPack_stringslist(qarnbase::clsCollection<qarnbase::clsStrings>& out);
  long long UnPack_int64();

 private:
  // Makes room for n more bytes at the cursor.
  void Ensure(int n);
  // Makes the payload area hold at least total bytes (at most
  // kMaxPlainLength), keeping the header and the first keep payload bytes;
  // grows by doubling, up to the largest payload. Throws "clsTcpPacket: Null
  // Buffer!" when memory runs out.
  void Reserve(int total, int keep);
  // The capacity Reserve(total) grows the area to.
  long long GrownCapacity(long long total) const;
  // Throws unless n bytes (n >= 0) remain to be read.
  void CheckRead(int n);
  // Reports damage at the cursor and throws it: the one way a reader stops.
  [[noreturn]] void Damaged(const char* reason,
                            qarnbase::SourceLocation where = qarnbase::SourceLocation::current());
  // The bytes of a text item (tags 3, 4 and 5). With kept, what an object
  // of them takes is counted against DecodeLimit; a tag 4 text's unpacked
  // bytes are counted either way. Valid until the next read.
  std::string_view ReadText(bool kept);
  // Reads the count of a list whose entries take at least minEntry bytes
  // each: a count that what remains cannot hold is refused before any entry
  // is made.
  int UnPack_count(int minEntry);
  // The same, with each of the entries counted at cost bytes before any is
  // made.
  int UnPack_entries(int minEntry, long long cost);
  // Counts bytes of decoded objects; throws "clsTcpPacket: Decode Limit
  // Exceeded!" when they pass DecodeLimit, kNoRoom when the receiver has no
  // room for them.
  void Spend(long long bytes);
  // Has the receiving socket hold room for decoded objects of bytes in
  // all (a step ahead); throws kNoRoom when it has none.
  void HoldDecoded(long long bytes);
  // Holds receipt bytes for the payload through the receiving socket, with
  // what the decoded objects hold; false when it has no room.
  bool HoldReceipt(long long receipt);
  // Reads and drops the rest of a payload, of which got of wire bytes are
  // in, without growing the buffer; false when the read fails.
  bool SkipPayload(clsSocket* socket, int got, int wire);
  // Copies n bytes to the cursor (room already made) and advances it.
  void Store(const void* bytes, int n);
  // Check, read and advance over 4 or 8 little-endian bytes.
  uint32_t Load32();
  uint64_t Load64();
  char* Payload() { return buffer_ + kHeaderSize; }
  const char* Payload() const { return buffer_ + kHeaderSize; }
  // Header fields.
  void SetHeader32(int offset, uint32_t value);
  uint32_t Header32(int offset) const;

  char* buffer_ = nullptr;
  int capacity_ = 0;
  int cursor_ = 0;
  int wireSize_ = 0;
  int unpackLimit_ = kMaxPlainLength;
  long long decodeLimit_ = static_cast<long long>(kDecodeFactor) * kMaxPlainLength;
  long long decoded_ = 0;
  // The socket that holds room for the last receipt (a server's
  // connection), what it holds for the payload, and for decoded objects.
  clsSocket* holder_ = nullptr;
  long long receiptBytes_ = 0;
  long long granted_ = 0;
  bool skipped_ = false;
  long long skippedNeed_ = 0;
  int skippedPlain_ = 0;
  bool keepOwnTag_;
  bool packing_ = true;
  GrowthCharge growthCharge_;
  long long growths_ = 0;
  qarnbase::clsDamage damage_;
  // Made on first use and kept between sends and receipts so that their
  // buffers are reused; ReleaseLarge drops them once they grew large.
  clsLzPacker& Packer();
  qarnbase::clsCompressLZ& Unpacker() const;
  std::unique_ptr<clsLzPacker> packer_;
  mutable std::unique_ptr<qarnbase::clsCompressLZ> lz_;
  std::unique_ptr<qarnbase::clsBuffer> scratch_;
};

}  // namespace qsockets
