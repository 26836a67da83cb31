/*
 * Supplies the steps that image calls share: finding a session's image, cutting out a rectangle,
 * changing size or depth, and turning a colour into a pixel value. Find reads the session's
 * options before it looks up the handle, and Copy builds on it. ToDepth goes through Plain, so the
 * palette is gone before depths are compared. Plain, ToDepth and Scale leave their input alone and
 * return a separate picture, or null when a step fails. Colours arrive with red in the lowest
 * byte, then green, then blue.
 */
#include "PictureWork.h"

#include <algorithm>
#include <cmath>

namespace quenbase {

RECERR PictureWork::Find(int sid, HIMG img, std::shared_ptr<EngineImage>& image, SessionImageOptions* options) {
  SessionImageOptions local;
  RECERR rc = ImageOptions::Instance().Get(sid, options ? *options : local);
  if (rc != REC_OK) return rc;
  image = EngineHandles::Images().Find(img);
  return image ? REC_OK : API_PARAMETER_ERR;
}

RECERR PictureWork::Copy(int sid, HIMG img, int index, PixPtr& copy) {
  std::shared_ptr<EngineImage> image;
  RECERR rc = Find(sid, img, image);
  return rc != REC_OK ? rc : image->CopyVariant(index, copy);
}

RECERR PictureWork::Clip(const RECT* rect, int width, int height, BOX& box) {
  // Without a rectangle the whole picture is taken. Right and bottom are exclusive: left -10 and
  // right 50 on a width of 40 give x = 0 and a width of 40. A rectangle that is empty or wholly
  // outside is an error.
  int64_t left = 0, top = 0, right = width, bottom = height;
  if (rect) {
    left = std::max<int64_t>(rect->left, 0);
    top = std::max<int64_t>(rect->top, 0);
    right = std::min<int64_t>(rect->right, width);
    bottom = std::min<int64_t>(rect->bottom, height);
  }
  if (right <= left || bottom <= top) return API_PARAMETER_ERR;
  box = BOX{static_cast<l_int32>(left), static_cast<l_int32>(top), static_cast<l_int32>(right - left),
            static_cast<l_int32>(bottom - top), 1};
  return REC_OK;
}

PixPtr PictureWork::Plain(PIX* picture) {
  if (!pixGetColormap(picture)) return PixPtr(pixCopy(nullptr, picture));
  return PixPtr(pixRemoveColormap(picture, REMOVE_CMAP_BASED_ON_SRC));
}

PixPtr PictureWork::ToDepth(PIX* picture, int depth) {
  PixPtr plain = Plain(picture);
  if (!plain) return nullptr;
  if (pixGetDepth(plain.get()) == depth) return plain;
  switch (depth) {
    case 1:
      // Grey values below 128 become black, the same limit ValueOf uses for 1-bit pictures.
      return PixPtr(pixConvertTo1(plain.get(), 128));
    case 8:
      return PixPtr(pixConvertTo8(plain.get(), 0));
    default:
      return PixPtr(pixConvertTo32(plain.get()));
  }
}

namespace {

// A binary picture reduced so that each target pixel keeps any black (grow) or only black
// (shrink) of the source pixels it covers.
PixPtr BinaryRank(PIX* picture, int width, int height, bool anyBlack) {
  // Rounding up makes the brick at least as wide as the sampling step, so no source pixel is
  // skipped: from 1000 to 300 the step is 3.33 and the brick 4. Dilation then spreads any black
  // over the brick, while erosion keeps black only where the whole brick is black.
  int bx = std::max(1, static_cast<int>(std::ceil(double(pixGetWidth(picture)) / width)));
  int by = std::max(1, static_cast<int>(std::ceil(double(pixGetHeight(picture)) / height)));
  PixPtr morphed(anyBlack ? pixDilateBrick(nullptr, picture, bx, by) : pixErodeBrick(nullptr, picture, bx, by));
  if (!morphed) return nullptr;
  return PixPtr(pixScaleBySamplingToSize(morphed.get(), width, height));
}

}  // namespace

PixPtr PictureWork::Scale(PIX* picture, int width, int height, int stretchMode) {
  if (pixGetWidth(picture) == width && pixGetHeight(picture) == height) return PixPtr(pixCopy(nullptr, picture));
  const bool binary = pixGetDepth(picture) == 1;
  if (binary && (stretchMode == STRETCH_OR || stretchMode == STRETCH_AND)) {
    return BinaryRank(picture, width, height, stretchMode == STRETCH_OR);
  }
  PixPtr scaled;
  // Averaging is kept from paletted pictures because a mean of two palette indices is not a mean
  // of their colours. They are sampled below instead, as are 1-bit pictures in this mode.
  if (stretchMode == STRETCH_AVG && !binary && !pixGetColormap(picture)) {
    scaled.reset(pixScaleToSize(picture, width, height));
    // Smooth scaling may round a side by one pixel: the block has the size asked for.
    if (scaled && (pixGetWidth(scaled.get()) != width || pixGetHeight(scaled.get()) != height)) {
      scaled.reset(pixScaleBySamplingToSize(scaled.get(), width, height));
    }
    return scaled;
  }
  return PixPtr(pixScaleBySamplingToSize(picture, width, height));
}

int PictureWork::Luminance(DWORD color) {
  int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  // The weights add up to 1000 and the 500 rounds to nearest: pure red gives (76245 + 500) / 1000
  // = 76.
  return (r * 299 + g * 587 + b * 114 + 500) / 1000;
}

// Tells whether the picture's format can express the colour without turning it into grey or black
// and white. A colour map counts as able to, even though a full one yields only the nearest entry.
bool PictureWork::Holds(PIX* picture, DWORD color) {
  int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  switch (pixGetDepth(picture)) {
    case 32:
      return true;
    case 1:
      return (r == g && g == b) && (r == 0 || r == 255);
    default:
      return pixGetColormap(picture) || (r == g && g == b);
  }
}

l_uint32 PictureWork::ValueOf(PIX* picture, DWORD color) {
  int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  if (PIXCMAP* cmap = pixGetColormap(picture)) {
    l_int32 index = 0;
    // This may add an entry to the picture's own colour map; when there is no room, the nearest
    // existing colour is used.
    pixcmapAddNearestColor(cmap, r, g, b, &index);
    return static_cast<l_uint32>(index);
  }
  switch (pixGetDepth(picture)) {
    case 1:
      // In a 1-bit picture 1 is black, so dark colours map to 1.
      return Luminance(color) < 128 ? 1 : 0;
    case 32: {
      l_uint32 value = 0;
      composeRGBPixel(r, g, b, &value);
      return value;
    }
    default:
      return static_cast<l_uint32>(Luminance(color));
  }
}

int PictureWork::UprightTurn(PIX* bw, float leastConfidence) {
  l_float32 up = 0, left = 0;
  l_int32 orientation = L_TEXT_ORIENT_UNKNOWN;
  // If detection fails, the orientation stays unknown and ROT_AUTO tells the caller that nothing
  // was decided.
  if (pixOrientDetect(bw, &up, &left, 0, 0) == 0) makeOrientDecision(up, left, leastConfidence, 0, &orientation, 0);
  // The result is the turn that undoes the orientation found, so text facing left needs a turn to
  // the right.
  switch (orientation) {
    case L_TEXT_ORIENT_UP:
      return ROT_NO;
    case L_TEXT_ORIENT_LEFT:
      return ROT_RIGHT;
    case L_TEXT_ORIENT_DOWN:
      return ROT_DOWN;
    case L_TEXT_ORIENT_RIGHT:
      return ROT_LEFT;
    default:
      return ROT_AUTO;
  }
}

}  // namespace quenbase
