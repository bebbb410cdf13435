// The recorder's picture packer: packs one picture into its LZ block on a
// thread of its own while the GUI thread goes on, so a recording tick costs
// the capture and the JPEG only. Internal to TQarnKestro.
#pragma once

#include "QarnBase/compress.h"
#include "QarnBase/string.h"
#include "QarnBase/thread.h"

class clsPicturePacker : public qarnbase::clsThread {
 public:
  clsPicturePacker() : clsThread("kestro picture packer") {}
  ~clsPicturePacker() override { Join(); }

  // Starts packing bytes for the row at position row; the previous block
  // must have been taken with Take. Packs at once when no thread can start.
  void Pack(qarnbase::clsString bytes, int row) {
    bytes_ = std::move(bytes);
    row_ = row;
    if (!Start()) Run();
  }
  // Waits for the block under way and hands it over with its row; -1 when
  // nothing was packing. A block that could not be made comes back empty.
  int Take(qarnbase::clsString& block) {
    if (row_ < 0) return -1;
    Join();
    block = std::move(packed_);
    packed_ = bytes_ = qarnbase::clsString();
    const int row = row_;
    row_ = -1;
    return row;
  }

 protected:
  bool Run() override {
    // Between Start and Join only this thread touches the members.
    if (lz_.Compress({bytes_.Data(), bytes_.Length()}))
      packed_.Assign(lz_.OutputSize(), lz_.Output(), 0);
    else
      packed_ = qarnbase::clsString();
    return true;
  }

 private:
  qarnbase::clsCompressLZ lz_{9};
  qarnbase::clsString bytes_;
  qarnbase::clsString packed_;
  int row_ = -1;
};
