// Palettes, areas, row reading and format checks of image variants.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "ImageCodec.h"
#include "MemoryImage.h"
#include "PictureWork.h"

namespace quenbase {
namespace {

// A picture of 1 or 2 bits per pixel does not count as paletted here, even when it carries a
// colour map.
bool Paletted(PIX* picture) { return pixGetColormap(picture) && pixGetDepth(picture) >= 4; }

// The area of a variant as a block in format, scaled by stretchMode when size is given.
RECERR Area(int sid, HIMG img, int index, const RECT* rect, const SIZE* size, int stretchMode,
            const MemoryFormat& format, IMG_INFO* info, BYTE** block) {
  if (!info || !block) return API_PARAMETER_ERR;
  // The requested size is checked before the image is looked up or any pixels are copied.
  if (size) {
    RECERR rc = ImageCodec::CheckSize(size->cx, size->cy);
    if (rc != REC_OK) return rc;
  }
  std::shared_ptr<EngineImage> image;
  RECERR rc = PictureWork::Find(sid, img, image);
  if (rc != REC_OK) return rc;
  PixPtr area;
  // The callback returns nothing, so a bad rectangle is carried out in this variable. It is tested
  // after WithVariant's own result, and only then does a null area mean that the clipping itself
  // failed.
  RECERR clipped = REC_OK;
  rc = image->WithVariant(index, [&](PIX* picture) {
    BOX box{};
    clipped = PictureWork::Clip(rect, picture, box);
    if (clipped == REC_OK) area.reset(pixClipRectangle(picture, &box, nullptr));
  });
  if (rc != REC_OK) return rc;
  if (clipped != REC_OK) return clipped;
  if (!area) return MEM_ALLOCATION_ERR;
  if (size) {
    // Clipping comes first, so size is the size of the finished block and not that of the whole
    // variant scaled.
    area = PictureWork::Scale(area.get(), size->cx, size->cy, stretchMode);
    if (!area) return MEM_ALLOCATION_ERR;
  }
  rc = MemoryImage::Write(area.get(), format, *info, block);
  // This is set after Write and describes the clipped and scaled picture, so a depth below 4
  // reports 0 even with a colour map.
  if (rc == REC_OK) info->IsPalette = Paletted(area.get()) ? 1 : 0;
  return rc;
}

// Row reading: one snapshot per session and thread.
struct RowReading {
  PixPtr picture;
  MemoryFormat format;
  // Index of the row that the next kRecReadImg call delivers; it starts at 0 and grows by one per
  // row.
  int next = 0;
};

// Holds the running row readings under the pair of session and calling thread. Two threads reading
// in one session therefore each have their own picture and position, and a reading has to be
// started, read and stopped on the same thread. The lock covers the map alone; the row position is
// changed outside it, which works because the thread's id is part of the key.
class RowReadings {
 public:
  static RowReadings& Instance() {
    static RowReadings* readings = new RowReadings;  // lives as long as the process
    return *readings;
  }
  void Start(int sid, RowReading reading) {
    std::lock_guard guard(m_lock);
    // Starting again on the same thread replaces the earlier reading, so rows begin at 0 again.
    m_readings[Key(sid)] = std::make_shared<RowReading>(std::move(reading));
  }
  std::shared_ptr<RowReading> Find(int sid) {
    std::lock_guard guard(m_lock);
    auto found = m_readings.find(Key(sid));
    // The shared pointer keeps the reading alive for the caller even after its map entry is erased
    // or replaced.
    return found == m_readings.end() ? nullptr : found->second;
  }
  bool Stop(int sid) {
    std::lock_guard guard(m_lock);
    return m_readings.erase(Key(sid)) > 0;
  }

 private:
  using KeyType = std::pair<int, std::thread::id>;
  static KeyType Key(int sid) { return {sid, std::this_thread::get_id()}; }
  std::mutex m_lock;
  std::map<KeyType, std::shared_ptr<RowReading>> m_readings;
};

// Gives the pixel depth a file format demands: 1 for black and white only, 8 for grey or colour, 0
// for no demand. The range tests depend on the FF_ constants keeping their order, so a constant
// inserted between the bounds falls under the same rule.
int RequiredDepth(int format) {
  if (format >= FF_TIFPB && format <= FF_TIFG4) return 1;
  if (format == FF_JBIG2_LOSSLESS || format == FF_JBIG2_LOSSY) return 1;
  if ((format >= FF_JPG_MIN && format <= FF_JPG_SUPERB) || format == FF_TIFJPGNEW) return 8;
  return 0;
}

}  // namespace
}  // namespace quenbase

using namespace quenbase;

RECERR kRecIsImgPalette(int sid, HIMG img, int index, int* paletted) {
  if (!paletted) return API_PARAMETER_ERR;
  std::shared_ptr<EngineImage> image;
  RECERR rc = PictureWork::Find(sid, img, image);
  if (rc != REC_OK) return rc;
  return image->WithVariant(index, [&](PIX* picture) { *paletted = Paletted(picture) ? 1 : 0; });
}

RECERR kRecGetImgPalette(int sid, HIMG img, int index, BYTE* palette) {
  if (!palette) return API_PARAMETER_ERR;
  std::shared_ptr<EngineImage> image;
  RECERR rc = PictureWork::Find(sid, img, image);
  if (rc != REC_OK) return rc;
  // Starts as the error and is cleared only once a palette has been copied, so a variant without
  // one gives API_PARAMETER_ERR.
  RECERR found = API_PARAMETER_ERR;
  rc = image->WithVariant(index, [&](PIX* picture) {
    if (!Paletted(picture)) return;
    PIXCMAP* cmap = pixGetColormap(picture);
    // The caller's buffer must hold 768 bytes, three for each of 256 entries. Entries beyond the
    // end of the colour map stay black; entry 2 takes bytes 6, 7 and 8 as red, green and blue.
    std::memset(palette, 0, 768);
    for (int i = 0; i < pixcmapGetCount(cmap) && i < 256; ++i) {
      l_int32 r = 0, g = 0, b = 0;
      pixcmapGetColor(cmap, i, &r, &g, &b);
      palette[3 * i] = static_cast<BYTE>(r), palette[3 * i + 1] = static_cast<BYTE>(g);
      palette[3 * i + 2] = static_cast<BYTE>(b);
    }
    found = REC_OK;
  });
  return rc != REC_OK ? rc : found;
}

RECERR kRecSetImgPalette(HIMG img, const BYTE* palette) {
  if (!palette) return API_PARAMETER_ERR;
  auto image = EngineHandles::Images().Find(img);
  if (!image) return API_PARAMETER_ERR;
  // The original and the current variant both get the palette, and each must have 8 bits per
  // pixel. Pixel values are not converted: they become indices into the new colours.
  for (int index : {II_ORIGINAL, II_CURRENT}) {
    PixPtr picture;
    RECERR rc = image->CopyVariant(index, picture);
    if (rc != REC_OK) return rc;
    if (pixGetDepth(picture.get()) != 8) return IMG_BITSPERPIXEL_ERR;
    PIXCMAP* cmap = pixcmapCreate(8);
    if (!cmap) return MEM_ALLOCATION_ERR;
    for (int i = 0; i < 256; ++i) pixcmapAddColor(cmap, palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
    // The picture takes ownership of the colour map, so it must not be destroyed here.
    pixSetColormap(picture.get(), cmap);
    rc = image->SetVariant(index, std::move(picture));
    if (rc != REC_OK) return rc;
  }
  return REC_OK;
}

RECERR kRecSetImgStretchMode(int sid, int mode) {
  if (mode < STRETCH_DELETE || mode > STRETCH_AVG) return API_PARAMETER_ERR;
  return ImageOptions::Instance().Update(sid, [mode](SessionImageOptions& options) { options.stretchMode = mode; });
}

RECERR kRecGetImgArea(int sid, HIMG img, int index, const RECT* rect, const SIZE* size, IMG_INFO* info,
                      BYTE** block) {
  // Stretch mode and memory layout come from the session's options here, while kRecGetImgAreaEx
  // takes them from its arguments.
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  return Area(sid, img, index, rect, size, options.stretchMode, options.memory, info, block);
}

RECERR kRecGetImgAreaEx(int sid, HIMG img, int index, const RECT* rect, const SIZE* size, int stretchMode,
                        int lineOrder, int rgbOrder, int strict, int padding, IMG_INFO* info, BYTE** block) {
  bool valid = stretchMode >= STRETCH_DELETE && stretchMode <= STRETCH_AVG &&
               (lineOrder == TOP_DOWN || lineOrder == BOTTOM_UP) && rgbOrder >= COLOR_RGB && rgbOrder <= COLOR_ARGB &&
               (strict == 0 || strict == 1) &&
               (padding == PAD_BYTEBOUNDARY || padding == PAD_WORDBOUNDARY || padding == PAD_DWORDBOUNDARY);
  if (!valid) return API_PARAMETER_ERR;
  // The fields of MemoryFormat run line order, padding, colour order, which is not the order of
  // this function's parameters.
  return Area(sid, img, index, rect, size, stretchMode, MemoryFormat{lineOrder, padding, rgbOrder}, info, block);
}

RECERR kRecPutImgArea(int sid, const IMG_INFO* info, const BYTE* block, HIMG img, int x, int y,
                      const SIZE* reserved) {
  if (!info || !block || reserved) return API_PARAMETER_ERR;
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  PixPtr area;
  // The block is decoded with the session's memory layout, so it must have been laid out to match
  // those options.
  rc = MemoryImage::Read(block, *info, options.memory, area);
  if (rc != REC_OK) return rc;
  return PictureWork::ChangeCurrent(sid, img, [&](PIX* current, PixPtr& changed) -> RECERR {
    // A block of the image's own depth is written as it is (a paletted image takes its values
    // as palette indices); another depth brings both to a common one.
    const bool same = pixGetDepth(area.get()) == pixGetDepth(current);
    // A clone shares its pixels with current, so in that case the copy below writes into the
    // picture that was handed in. Only a paletted picture meeting a block of another depth is
    // expanded first: a 1-bit block put into an 8-bit picture with a colour palette gives a 32-bit
    // base, and the block is then raised to 32 bits.
    PixPtr base = same || !pixGetColormap(current) ? PixPtr(pixClone(current)) : PictureWork::Plain(current);
    if (!base) return MEM_ALLOCATION_ERR;
    PixPtr fitted = same ? PixPtr(pixClone(area.get())) : PictureWork::ToDepth(area.get(), pixGetDepth(base.get()));
    if (!fitted) return MEM_ALLOCATION_ERR;
    // The raster operation clips to the base picture, so x and y may be negative or leave part of
    // the block outside.
    pixRasterop(base.get(), x, y, pixGetWidth(fitted.get()), pixGetHeight(fitted.get()), PIX_SRC, fitted.get(), 0, 0);
    changed = std::move(base);
    return REC_OK;
  });
}

RECERR kRecStartReadImg(int sid, HIMG img, int index, int, int, int) {
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  RowReading reading;
  rc = PictureWork::Copy(sid, img, index, reading.picture);
  if (rc != REC_OK) return rc;
  // The layout is fixed at the start, so changing the session's options midway does not alter the
  // remaining rows.
  reading.format = options.memory;
  RowReadings::Instance().Start(sid, std::move(reading));
  return REC_OK;
}

RECERR kRecReadImg(int sid, BYTE* row) {
  if (!row) return API_PARAMETER_ERR;
  auto reading = RowReadings::Instance().Find(sid);
  if (!reading) return API_PARAMETER_ERR;
  // Past the last row the position stays put, so further calls repeat this warning until the
  // reading is stopped or started anew.
  if (reading->next >= pixGetHeight(reading->picture.get())) return IMG_NOMOREROWS_WARN;
  MemoryImage::WriteRow(reading->picture.get(), reading->next++, reading->format, row);
  return REC_OK;
}

// Stopping is an error when this thread has no reading in the session, which includes a second
// stop.
RECERR kRecStopReadImg(int sid) { return RowReadings::Instance().Stop(sid) ? REC_OK : API_PARAMETER_ERR; }

RECERR kRecMatchImgFileFormat(int sid, HIMG img, int index, int format, int* match) {
  if (!match || format < 0 || format >= FF_SIZE) return API_PARAMETER_ERR;
  std::shared_ptr<EngineImage> image;
  RECERR rc = PictureWork::Find(sid, img, image);
  if (rc != REC_OK) return rc;
  return image->WithVariant(index, [&](PIX* picture) {
    const int depth = ImageCodec::EngineDepth(picture);
    const int required = RequiredDepth(format);
    // A 24-bit picture fits JPEG but not TIFF G4, while a 1-bit picture fits G4 but not JPEG. A
    // format that fits by depth must also be supported by the codec.
    bool fits = required == 1 ? depth == 1 : required == 8 ? (depth == 8 || depth == 24) : true;
    *match = fits && ImageCodec::Supported(format) ? 1 : 0;
  });
}

RECERR kRecTransformCoordinates(HIMG img, int target, int source, int, POINT* point) {
  if (!point) return API_PARAMETER_ERR;
  auto image = EngineHandles::Images().Find(img);
  if (!image) return API_PARAMETER_ERR;
  Geometry toSource, toTarget, fromSource;
  RECERR rc = image->Mapping(source, toSource);
  if (rc == REC_OK) rc = image->Mapping(target, toTarget);
  if (rc != REC_OK) return rc;
  // Both mappings start from the same coordinates, so the source's is inverted to get back there
  // and the target's is then applied. A source mapping without an inverse is refused.
  if (!toSource.Inverse(fromSource)) return API_PARAMETER_ERR;
  // The pixel's centre is moved; the answer is the pixel it lands in.
  double x = point->x + 0.5, y = point->y + 0.5;
  if (!fromSource.Then(toTarget).Apply(x, y)) return API_PARAMETER_ERR;
  // With a scale of 0.5, pixel 5 has its centre at 5.5, which moves to 2.75 and gives pixel 2.
  // Rounding down, unlike a plain cast, puts -0.25 in pixel -1 and not in pixel 0.
  x = std::floor(x), y = std::floor(y);
  constexpr double kLimit = 2147483647.0;
  // The test is written as a negation so that NaN is refused too. It must precede the casts,
  // because converting a double that does not fit the integer type is undefined.
  if (!(std::abs(x) <= kLimit && std::abs(y) <= kLimit)) return API_PARAMETER_ERR;
  point->x = static_cast<LONG>(x);
  point->y = static_cast<LONG>(y);
  return REC_OK;
}

RECERR kRecDetectBlankPage(int sid, HIMG img, int* blank) {
  if (!blank) return API_PARAMETER_ERR;
  std::shared_ptr<EngineImage> image;
  RECERR rc = PictureWork::Find(sid, img, image);
  if (rc != REC_OK) return rc;
  return image->WithVariant(II_BW, [&](PIX* bw) {
    const int w = pixGetWidth(bw), h = pixGetHeight(bw);
    // A twentieth of each side is left out so that marks along the edges do not count: a width of
    // 1000 is examined from 50 to 950.
    BOX inner{w / 20, h / 20, std::max(1, w - 2 * (w / 20)), std::max(1, h - 2 * (h / 20)), 1};
    l_int32 black = 0;
    // The page is blank when fewer than one pixel in 1000 of the inner area is black. For a 1000 x
    // 2000 page that area is 900 x 1800, so 1619 black pixels are blank and 1620 are not. The
    // products are formed in 64 bits because they can exceed 32.
    pixCountPixelsInRect(bw, &inner, &black, nullptr);
    *blank = static_cast<int64_t>(black) * 1000 < static_cast<int64_t>(inner.w) * inner.h ? 1 : 0;
  });
}

RECERR kRecDetectImgSkew(int sid, HIMG img, int* slope, int* rotation) {
  if (!slope || !rotation) return API_PARAMETER_ERR;
  PixPtr bw;
  RECERR rc = PictureWork::Copy(sid, img, II_BW, bw);
  if (rc != REC_OK) return rc;
  // The angle is in degrees and the slope is in thousandths with the opposite sign: 1 degree has a
  // tangent of 0.01746 and gives -17.
  l_float32 angle = 0, confidence = 0;
  // A picture without lines to measure has no skew.
  if (pixFindSkew(bw.get(), &angle, &confidence) != 0 || confidence <= 0) angle = 0;
  // kRecDeskewImg turns by -atan(slope / 1000); the found angle is the turn that straightens.
  *slope = static_cast<int>(std::lround(-std::tan(angle * M_PI / 180.0) * 1000.0));
  // The orientation is measured on the picture as it stands, without straightening it first. An
  // undecided result is reported as no rotation.
  const int turn = PictureWork::UprightTurn(bw.get());
  *rotation = turn == ROT_AUTO ? ROT_NO : turn;
  return REC_OK;
}
