// Readers of engine image data that the page image and the image files share: a variant as
// the pixels, palette and description a memory bitmap takes, its palette as a byte array,
// and new ImageInfo objects describing engine records.
#pragma once

#include "QuenbaseImages.h"
#include "Tavrelix.h"

class ImageData {
 public:
  // The variant index of an engine image as pixels (bottom-up rows padded to 4, B-G-R, a
  // byte array of BytesPerLine x Height), palette (as GetImgPaletteVariant) and a new
  // ImageInfo. Every failure the reading meets is returned; the outputs filled before it
  // stay filled.
  static HRESULT GetImgBitmap(HIMG image, LONG sid, LONG index, VARIANT* pixels, VARIANT* palette, IImageInfo** info);
  // The variant's palette: a byte array of 768 bytes (256 entries of red, green, blue), or of
  // 0 bytes for a variant without one.
  static HRESULT GetImgPaletteVariant(HIMG image, LONG sid, LONG index, VARIANT* palette);
  // A new ImageInfo holding the whole record, queried for IImageInfo into info.
  static HRESULT NewImageInfo(const IMG_INFO& record, IImageInfo** info);
  // The engine's memory image format of every exchange of pixels: BOTTOM_UP, PAD_DWORDBOUNDARY,
  // COLOR_BGR.
  static HRESULT SetMemoryFormat(LONG sid);
};
