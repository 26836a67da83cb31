// Engine images: information, creation, copies, memory pixels and encoded variants.
#include <chrono>
#include <cstdlib>

#include "EngineHandles.h"
#include "ImageCodec.h"
#include "ImageOptions.h"
#include "MemoryImage.h"
#include "Quenbase.h"

namespace {

using namespace quenbase;

// A new image from a picture; out is set only on success.
RECERR AddPicture(PixPtr picture, HIMG* img) {
  return EngineHandles::AddImage(std::make_shared<EngineImage>(std::move(picture)), img);
}

}  // namespace

// All three values are checked before the update, so one bad value leaves the session's format as
// it was. The format tells kRecLoadImgM how raw pixels are laid out, and its padding also sets the
// BytesPerLine that the information calls report.
RECERR kRecSetImgFormat(int sid, int lineOrder, int padding, int rgbOrder) {
  bool valid = (lineOrder == TOP_DOWN || lineOrder == BOTTOM_UP) &&
               (padding == PAD_BYTEBOUNDARY || padding == PAD_WORDBOUNDARY || padding == PAD_DWORDBOUNDARY) &&
               (rgbOrder == COLOR_RGB || rgbOrder == COLOR_BGR);
  if (!valid) return API_PARAMETER_ERR;
  return ImageOptions::Instance().Update(sid, [&](SessionImageOptions& options) {
    options.memory = MemoryFormat{lineOrder, padding, rgbOrder};
  });
}

RECERR kRecGetImgFormat(int sid, int* lineOrder, int* padding, int* rgbOrder) {
  if (!lineOrder || !padding || !rgbOrder) return API_PARAMETER_ERR;
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  *lineOrder = options.memory.lineOrder;
  *padding = options.memory.padding;
  *rgbOrder = options.memory.rgbOrder;
  return REC_OK;
}

// BytesPerLine follows the padding of the session asking, so two sessions can get different
// records for the same image.
RECERR kRecGetImgInfo(int sid, HIMG img, int index, IMG_INFO* info) {
  if (!info) return API_PARAMETER_ERR;
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  auto image = EngineHandles::Images().Find(img);
  if (!image) return API_PARAMETER_ERR;
  return image->WithVariant(index, [&](PIX* picture) { ImageCodec::Describe(picture, options.memory.padding, info); });
}

RECERR kRecCreateImg(int sid, int width, int height, int xdpi, int ydpi, WORD bitsPerPixel, HIMG* img) {
  if (!img) return API_PARAMETER_ERR;
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  // RowBytes serves as the depth test: it gives 0 for anything but 1, 4, 8 or 24 bits, and at
  // least 1 for those.
  if (xdpi <= 0 || ydpi <= 0 || ImageCodec::RowBytes(1, bitsPerPixel, 1) == 0) return API_PARAMETER_ERR;
  rc = ImageCodec::CheckSize(width, height);
  if (rc != REC_OK) return rc;
  // Leptonica holds 24-bit colour in 32-bit pixels; EngineDepth turns the depth back into 24 when
  // it is reported.
  PixPtr picture(pixCreate(width, height, bitsPerPixel == 24 ? 32 : bitsPerPixel));
  if (!picture) return MEM_ALLOCATION_ERR;
  if (bitsPerPixel == 1) {
    pixClearAll(picture.get());  // 0 is white
  } else {
    // All bits set is white at 8 and 32 bits. At 4 bits it is index 15, the last entry of the
    // linear 16-step colour map, which is white too.
    pixSetAll(picture.get());
    if (bitsPerPixel == 4) pixSetColormap(picture.get(), pixcmapCreateLinear(4, 16));
  }
  pixSetResolution(picture.get(), xdpi, ydpi);
  return AddPicture(std::move(picture), img);
}

// The session's options are fetched only to refuse a bad sid; nothing in them affects the copy.
RECERR kRecDuplicateImg(int sid, HIMG img, HIMG* copy) {
  if (!copy) return API_PARAMETER_ERR;
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  auto image = EngineHandles::Images().Find(img);
  if (!image) return API_PARAMETER_ERR;
  return EngineHandles::AddImage(image->Duplicate(), copy);
}

RECERR kRecFreeImg(HIMG img) { return EngineHandles::Images().Remove(img) ? REC_OK : API_PARAMETER_ERR; }

// For blocks from malloc, such as those kRecEncodeImgM returns; null is accepted and does nothing.
RECERR kRecFree(void* block) {
  std::free(block);
  return REC_OK;
}

RECERR kRecLoadImgM(int sid, const BYTE* bits, const IMG_INFO* info, HIMG* img) {
  if (!info || !img) return API_PARAMETER_ERR;
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  // The time covers converting the pixels and registering the image, not the checks above.
  const auto started = std::chrono::steady_clock::now();
  PixPtr picture;
  rc = MemoryImage::Read(bits, *info, options.memory, picture);
  if (rc != REC_OK) return rc;
  rc = AddPicture(std::move(picture), img);
  if (rc >= 0) EngineHandles::StampLoadTime(*img, std::chrono::steady_clock::now() - started);
  return rc;
}

RECERR kRecGetImgLoadTime(HIMG img, int64_t* microseconds) {
  if (!microseconds) return API_PARAMETER_ERR;
  auto image = EngineHandles::Images().Find(img);
  if (!image) return API_PARAMETER_ERR;
  *microseconds = image->LoadTime().count();
  return REC_OK;
}

RECERR kRecEncodeImgM(int sid, HIMG img, int index, void** block, size_t* size) {
  if (!block || !size) return API_PARAMETER_ERR;
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  auto image = EngineHandles::Images().Find(img);
  if (!image) return API_PARAMETER_ERR;
  // Two results are kept apart: whether the variant could be reached, and whether encoding it
  // worked. The first takes precedence, since encoded still says REC_OK if the callback never ran.
  RECERR encoded = REC_OK;
  rc = image->WithVariant(index, [&](PIX* picture) { encoded = ImageCodec::Encode(picture, block, size); });
  return rc != REC_OK ? rc : encoded;
}

// On success the caller owns the picture and must destroy it with Leptonica. It is a copy, so
// changing it leaves the image alone; on failure after the pointer check the caller finds null.
RECERR kRecCopyImgPicture(int sid, HIMG img, int index, Pix** picture) {
  if (!picture) return API_PARAMETER_ERR;
  *picture = nullptr;
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  auto image = EngineHandles::Images().Find(img);
  if (!image) return API_PARAMETER_ERR;
  PixPtr copy;
  rc = image->CopyVariant(index, copy);
  if (rc == REC_OK) *picture = copy.release();
  return rc;
}

// Only the limits of Decode apply, not the load limits of files: a picture of 1 by 1 pixel is
// accepted here, while kRecLoadImg refuses it.
RECERR kRecDecodeImgM(int sid, const void* block, size_t size, HIMG* img) {
  if (!block || !img) return API_PARAMETER_ERR;
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  PixPtr picture;
  rc = ImageCodec::Decode(block, size, picture);
  if (rc != REC_OK) return rc;
  return AddPicture(std::move(picture), img);
}

// The index check relies on the variants from II_BGLAYER to II_THUMBNAIL having consecutive
// values. The block is decoded before the image is touched, so unreadable data leaves the present
// variant in place.
RECERR kRecSetImgVariantM(int sid, HIMG img, int index, const void* block, size_t size) {
  if (!block || index < II_BGLAYER || index > II_THUMBNAIL) return API_PARAMETER_ERR;
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  auto image = EngineHandles::Images().Find(img);
  if (!image) return API_PARAMETER_ERR;
  PixPtr picture;
  rc = ImageCodec::Decode(block, size, picture);
  if (rc != REC_OK) return rc;
  return image->SetVariant(index, std::move(picture));
}
