// The packet's buffer, header and transfer: construction, room for writing,
// bounds for reading, Send, Receive and the binary log record. The items
// themselves are in tcp_packet_items.cpp.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>

#include "QarnBase/check.h"
#include "QarnBase/exception.h"
#include "remote/byte_order.h"
#include "remote/socket.h"
#include "remote/tcp_packet.h"

namespace qsockets {

namespace {

constexpr int kOffsetMagic = 0;
constexpr int kOffsetPlain = 4;
constexpr int kOffsetWire = 8;
constexpr int kOffsetTag = 12;
constexpr int kOffsetTime = 16;
constexpr int kTimeSize = 8;

// Writes the send time: the packed local date and time, which changes once a
// second. Turning the clock into local time takes the library's time lock,
// so each thread does it once a second rather than for every packet.
void StampNow(char* to) {
  thread_local std::time_t last = -1;
  thread_local char bytes[kTimeSize] = {};
  const std::time_t now = std::time(nullptr);
  if (now != last) {
    std::memcpy(bytes, qarnbase::clsDateTime::Now().Bytes(), kTimeSize);
    last = now;
  }
  std::memcpy(to, bytes, kTimeSize);
}

[[noreturn]] void ThrowNullBuffer() { throw qarnbase::clsException("clsTcpPacket: Null Buffer!"); }

}  // namespace

clsTcpPacket::clsTcpPacket(bool keepOwnTag, int initialCapacity) : keepOwnTag_(keepOwnTag) {
  const int capacity = initialCapacity > 0 ? initialCapacity : 1;
  buffer_ = static_cast<char*>(std::malloc(static_cast<size_t>(capacity) + kHeaderSize));
  if (buffer_) {
    capacity_ = capacity;
    std::memset(buffer_, 0, kHeaderSize);
  }
  Clear();
}

clsLzPacker& clsTcpPacket::Packer() {
  if (!packer_) packer_ = std::make_unique<clsLzPacker>();
  return *packer_;
}

qarnbase::clsCompressLZ& clsTcpPacket::Unpacker() const {
  if (!lz_) lz_ = std::make_unique<qarnbase::clsCompressLZ>(9);
  return *lz_;
}

long long clsTcpPacket::GrownCapacity(long long total) const {
  // Doubling keeps a large payload to a few copies; the cap keeps it from
  // reaching past the largest payload a packet may have, which no message
  // passes (Ensure refuses the item that would).
  long long wanted = buffer_ ? 2LL * capacity_ : total;
  if (wanted > kMaxPlainLength) wanted = kMaxPlainLength;
  if (wanted < total) wanted = total;
  return wanted;
}

void clsTcpPacket::Reserve(int total, int keep) {
  if (buffer_ && capacity_ >= total) return;
  const long long wanted = GrownCapacity(total);
  if (wanted > 0x7FFFFFFFLL - kHeaderSize) ThrowNullBuffer();
  // Grown in place where it can be: an area the system maps (from 128 KB,
  // a batch of rows) is moved by remapping its pages, with no copy of what
  // it holds and no fresh pages for it. It keeps more than keep bytes then.
  (void)keep;
  char* grown = static_cast<char*>(std::realloc(buffer_, static_cast<size_t>(wanted) + kHeaderSize));
  if (!grown) ThrowNullBuffer();
  if (!buffer_) std::memset(grown, 0, kHeaderSize);
  buffer_ = grown;
  capacity_ = static_cast<int>(wanted);
  ++growths_;
}

void clsTcpPacket::ReleaseLarge(int keepCapacity) {
  if (keepCapacity < 1) keepCapacity = 1;
  if (buffer_ && capacity_ > keepCapacity) {
    char* smaller = static_cast<char*>(std::malloc(static_cast<size_t>(keepCapacity) + kHeaderSize));
    if (smaller) {
      std::memcpy(smaller, buffer_, kHeaderSize);
      std::free(buffer_);
      buffer_ = smaller;
      capacity_ = keepCapacity;
      cursor_ = 0;
      wireSize_ = 0;
    }
  }
  // The packing buffers follow the payloads they served.
  if (packer_ && packer_->OutputSize() > keepCapacity) packer_.reset();
  if (lz_ && lz_->OutputSize() > keepCapacity) lz_.reset();
  if (scratch_ && scratch_->Size() > static_cast<unsigned>(keepCapacity)) scratch_.reset();
}

void clsTcpPacket::DropPayload(int keepCapacity) {
  ReleaseLarge(keepCapacity);
  HoldReceipt(0);
}

clsTcpPacket::~clsTcpPacket() { std::free(buffer_); }

void clsTcpPacket::SetHeader32(int offset, uint32_t value) { StoreLE32(buffer_ + offset, value); }

uint32_t clsTcpPacket::Header32(int offset) const { return LoadLE32(buffer_ + offset); }

void clsTcpPacket::Clear() {
  cursor_ = 0;
  if (!buffer_) return;
  SetHeader32(kOffsetMagic, 0);
  StampNow(buffer_ + kOffsetTime);
}

void clsTcpPacket::Rewind() {
  cursor_ = 0;
  decoded_ = 0;
  damage_.Clear();
  if (buffer_) SetHeader32(kOffsetMagic, 0);
}

void clsTcpPacket::CheckInvariants() const {
  QARN_DCHECK(capacity_ >= 0 && (buffer_ != nullptr || capacity_ == 0));
  QARN_DCHECK(cursor_ >= 0 && cursor_ <= capacity_);
  QARN_DCHECK(wireSize_ == 0 || (wireSize_ >= kHeaderSize && wireSize_ - kHeaderSize <= capacity_));
}

void clsTcpPacket::Ensure(int n) {
  if (n <= 0) return;
  if (!buffer_ || capacity_ - cursor_ < n) {
    // In 64 bits: cursor + n must not wrap a 32-bit size. A message past the
    // largest payload would only be refused by Send: it stops here, before
    // the area grows for it. Below that the area doubles: growing it by what
    // one item needs copied a packet of 40,000 short texts 315 times over.
    const long long total = static_cast<long long>(cursor_) + n;
    if (total > kMaxPlainLength) throw clsTooLarge();
    if (growthCharge_) growthCharge_(GrownCapacity(total), total);
    Reserve(static_cast<int>(total), cursor_);
  }
  if (!buffer_) ThrowNullBuffer();
}

void clsTcpPacket::CheckRead(int n) {
  if (!buffer_) ThrowNullBuffer();
  if (n < 0 || static_cast<long long>(cursor_) + n + kHeaderSize > wireSize_)
    Damaged("clsTcpPacket: Read Buffer Overflow!");
}

void clsTcpPacket::Damaged(const char* reason, qarnbase::SourceLocation where) {
  qarnbase::Corrupt(reason, cursor_, &damage_, where);
}

bool clsTcpPacket::Send(clsSocket* socket, bool clear) {
  wireSize_ = 0;
  if (!buffer_) return false;
  const int plain = cursor_;
  SetHeader32(kOffsetMagic, kMagic);
  SetHeader32(kOffsetTag, static_cast<uint32_t>(UserId));
  SetHeader32(kOffsetPlain, static_cast<uint32_t>(plain));
  SetHeader32(kOffsetWire, static_cast<uint32_t>(plain));
  StampNow(buffer_ + kOffsetTime);

  // A receiver refuses a larger packet and drops the connection: sending it
  // would only look like success.
  if (plain > kMaxPlainLength) return false;

  const char* wire = buffer_;  // header and payload, contiguous
  int wireLength = plain;
  if (packing_ && plain > kPackThreshold) {
    if (Packer().PackSmaller(Payload(), plain)) {
      wireLength = packer_->OutputSize();
      SetHeader32(kOffsetWire, static_cast<uint32_t>(wireLength));
      // Header and block in one buffer, so the packet leaves in one write.
      if (!scratch_) scratch_ = std::make_unique<qarnbase::clsBuffer>();
      char* joined = scratch_->Reserve(static_cast<unsigned>(kHeaderSize + wireLength));
      if (!joined) return false;
      std::memcpy(joined, buffer_, kHeaderSize);
      std::memcpy(joined + kHeaderSize, packer_->Output(), static_cast<size_t>(wireLength));
      wire = joined;
    }
    // A large payload's packer (the compressor's state and its block, half
    // a megabyte and more) is not kept while the packet is written: to a
    // peer that reads slowly or not at all that write lasts. A small one's
    // is kept, so that short messages do not set it up each time.
    if (plain >= clsLzPacker::kFastFrom) packer_.reset();
  }

  if (!socket || !socket->IsConnected()) return false;
  if (!socket->WriteAll(wire, kHeaderSize + wireLength, /*wait=*/true) || !socket->IsConnected())
    return false;

  cursor_ = wireLength;
  wireSize_ = kHeaderSize + wireLength;
  if (clear) Clear();
  CheckInvariants();
  return true;
}

bool clsTcpPacket::HoldReceipt(long long receipt) {
  receiptBytes_ = receipt;
  return !holder_ || holder_->HoldReceipt(receiptBytes_ + granted_);
}

bool clsTcpPacket::SkipPayload(clsSocket* socket, int got, int wire) {
  while (got < wire) {
    const int piece = capacity_ < wire - got ? capacity_ : wire - got;
    if (!socket->ReadAll(Payload(), piece, /*wait=*/true, /*midMessage=*/true)) return false;
    got += piece;
  }
  skipped_ = true;
  SetHeader32(kOffsetPlain, 0);
  SetHeader32(kOffsetWire, 0);
  wireSize_ = kHeaderSize;
  return true;
}

bool clsTcpPacket::Receive(clsSocket* socket) {
  Rewind();
  if (buffer_) std::memset(buffer_ + kOffsetTime, 0, kTimeSize);
  skipped_ = false;
  receiptBytes_ = granted_ = 0;
  // Only a server's connection holds room for what it receives; it lives
  // as long as the thread that owns this packet.
  holder_ = socket && socket->GetOwner() ? socket : nullptr;
  if (!socket) return false;
  try {
    if (!buffer_) ThrowNullBuffer();
    char header[kHeaderSize];
    if (!socket->IsConnected() || !socket->ReadAll(header, kHeaderSize, /*wait=*/true) ||
        !socket->IsConnected()) {
      socket->Close();
      return false;
    }
    const uint32_t magic = LoadLE32(header + kOffsetMagic);
    const int32_t plain = static_cast<int32_t>(LoadLE32(header + kOffsetPlain));
    const int32_t wire = static_cast<int32_t>(LoadLE32(header + kOffsetWire));
    const int own = socket->PacketLimit();
    const int limit = own > 0 && own < kMaxPlainLength ? own : kMaxPlainLength;
    if (magic != kMagic || plain < 0 || plain > limit || wire < 0 || wire > plain) {
      socket->Close();
      return false;
    }
    unpackLimit_ = limit;
    const long long decode = socket->DecodeLimit();
    decodeLimit_ = decode > 0 ? decode : static_cast<long long>(kDecodeFactor) * limit;
    std::memcpy(buffer_, header, kHeaderSize);
    // The area grows with what has arrived: each piece is read into room
    // that exists already, or at most one piece beyond it.
    int got = 0;
    while (got < wire) {
      int piece = capacity_ - got;
      if (piece < kReceivePiece) piece = kReceivePiece;
      if (piece > wire - got) piece = wire - got;
      // Room is held before it is taken; without it, the rest is read past
      // and the request is answered with a refusal.
      if (!HoldReceipt(got + piece)) {
        HoldReceipt(0);
        skippedNeed_ = wire < plain ? wire + 2LL * plain : static_cast<long long>(wire);
        skippedPlain_ = plain;
        if (!SkipPayload(socket, got, wire)) {
          wireSize_ = 0;
          return false;
        }
        Rewind();
        return true;
      }
      Reserve(got + piece, got);
      if (!socket->ReadAll(Payload() + got, piece, /*wait=*/true, /*midMessage=*/true)) {
        wireSize_ = 0;
        return false;
      }
      got += piece;
    }
    if (wire < plain && !HoldReceipt(static_cast<long long>(wire) + 2LL * plain)) {
      // Checked before the block is unpacked: a small packet may claim 32
      // MB.
      HoldReceipt(0);
      skipped_ = true;
      skippedNeed_ = wire + 2LL * plain;
      skippedPlain_ = plain;
      SetHeader32(kOffsetPlain, 0);
      SetHeader32(kOffsetWire, 0);
      wireSize_ = kHeaderSize;
      Rewind();
      return true;
    }
    if (wire < plain) {
      // The block may claim any size: unpack no more than the header promised.
      qarnbase::clsCompressLZ& lz = Unpacker();
      lz.SetMaxOutput(static_cast<unsigned>(plain));
      bool ok = lz.Decompress({Payload(), wire});
      lz.SetMaxOutput(1u << 30);
      if (!ok || lz.OutputSize() != plain) {
        socket->Close();
        wireSize_ = 0;
        return false;
      }
      Reserve(plain, 0);
      std::memcpy(Payload(), lz.Output(), static_cast<size_t>(plain));
      // A server's connection does not keep the unpacked block beside the
      // payload while the request runs (a request may unpack to 32 MB), nor
      // holds room for it any longer.
      if (holder_ && plain > kServerCapacity) {
        lz_.reset();
        HoldReceipt(capacity_);
      }
    }
    if (!keepOwnTag_) UserId = static_cast<int>(Header32(kOffsetTag));
    wireSize_ = plain + kHeaderSize;
    Rewind();
    CheckInvariants();
    return true;
  } catch (const std::exception&) {
    try {
      socket->Close();
    } catch (const std::exception&) {
    }
    wireSize_ = 0;
    Rewind();
    return false;
  }
}

bool clsTcpPacket::LogTo(qarnbase::clsFile& file) const {
  if (!buffer_ || !file.Handle()) return false;
  const int plain = static_cast<int>(Header32(kOffsetPlain));
  int logged = plain < 0 ? 0 : plain;
  if (logged > capacity_) logged = capacity_;
  // A login's arguments hold a password: only the command item is kept.
  constexpr int kIntItem = 5;
  if (logged >= kIntItem && static_cast<uint8_t>(Payload()[0]) == TAG_INT &&
      static_cast<int32_t>(LoadLE32(Payload() + 1)) == kLoginCommand)
    logged = kIntItem;
  return file.WriteInt(1) && file.WriteCounter() && file.WriteInt(static_cast<int>(Header32(kOffsetMagic))) &&
         file.WriteInt(plain) && file.WriteInt(static_cast<int>(Header32(kOffsetTag))) &&
         file.WriteData(buffer_ + kOffsetTime, kTimeSize) && file.WriteData(Payload(), logged) &&
         file.WriteInt(2);
}

}  // namespace qsockets
