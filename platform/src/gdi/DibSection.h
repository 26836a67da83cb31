// A device-independent bitmap in memory: its header, colour table and rows. Its HBITMAP is
// a key of the kernel-object table.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/KernelObject.h"
#include "tav/gdi.h"

namespace tav::gdi {

// A colour as GDI's colour tables hold it.
struct Rgb {
  BYTE red, green, blue;
  bool operator==(const Rgb&) const = default;
};

class DibSection final : public kernel::Object {
 public:
  // Null for a header that no DIB section of this layer can have.
  static std::shared_ptr<DibSection> Create(const BITMAPINFO& info);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitCount() const { return bitCount_; }
  bool BottomUp() const { return bottomUp_; }
  int64_t Stride() const { return stride_; }
  BYTE* Bits() { return bits_.data(); }
  void Describe(BITMAP& bitmap);
  void Describe(DIBSECTION& section);

  // How many device contexts hold it selected (a selected bitmap cannot be deleted).
  void Selected(int change) { selections_ += change; }
  bool InUse() const { return selections_ > 0; }

  // Pixels by their place from the top-left corner.
  Rgb Get(int x, int y) const;
  void Put(int x, int y, Rgb colour);

  // Bytes of a row of width pixels at bitCount, padded to 4; 0 for an unknown depth.
  static int64_t StrideOf(int64_t width, int bitCount);
  // A pixel of a client DIB's row: its colour through the table for 8 bits or fewer.
  static Rgb ReadPixel(const BYTE* row, int x, int bitCount, const RGBQUAD* table, int tableSize);

 private:
  DibSection(int width, int height, bool bottomUp, int bitCount);
  BYTE* Row(int y) { return bits_.data() + (bottomUp_ ? height_ - 1 - y : y) * stride_; }
  const BYTE* Row(int y) const { return bits_.data() + (bottomUp_ ? height_ - 1 - y : y) * stride_; }
  // The table entry nearest to a colour.
  int Nearest(Rgb colour) const;

  const int width_, height_;
  const bool bottomUp_;
  const int bitCount_;
  const int64_t stride_;
  std::vector<RGBQUAD> table_;
  std::vector<BYTE> bits_;
  std::atomic<int> selections_{0};
};

}  // namespace tav::gdi
