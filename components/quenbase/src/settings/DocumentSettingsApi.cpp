// The processing options as get/set pairs over the settings of a collection.
#include <algorithm>
#include <string>

#include "Quenbase.h"
#include "languages/SessionValues.h"

namespace {

using namespace quenbase;
using quenbase::GetSessionInt;
using quenbase::GetSessionInts;
using quenbase::GetSessionUText;
using quenbase::SetSessionInt;
using quenbase::SetSessionInts;
using quenbase::SetSessionUText;

// Offers the processing options as typed get and set functions, each mapped to one or more named
// settings of the collection given by sid. Getters refuse null outputs first, read into locals and
// copy out once the read has succeeded. Setters check the value before storing it; a refused value
// still causes a read of the setting, so that an unknown collection is reported ahead of
// E_INVALIDARG. Single values go through Read and Write, texts through ReadText and WriteText, and
// related values through ReadAll, WriteAll and Refuse. No state is kept here; everything lives in
// the collection's settings.
constexpr size_t kMaxPlusCharacters = 1023;

// Used for the Bool settings, whose definition folds a nonzero value to 1, and for Slope and
// PageDescription, which have no limits of their own here.
bool Any(int) { return true; }
// Both ends are included. The bounds are template arguments so that each range is a plain function
// whose address can be passed to Write as its check.
template <int Low, int High>
bool Within(int value) {
  return value >= Low && value <= High;
}
// Two separate ranges are accepted: 4 and 129 pass, while 5 and 128 are refused.
bool Rotation(int value) { return Within<0, 4>(value) || Within<129, 132>(value); }
// The same span of indexes that the spelling language's definition walks through when it lists its
// values.
bool Language(int value) { return Within<0, quenbase::kLanguageCount - 1>(value); }

// The value is read into a local first, so the caller's variable keeps its old content when the
// read fails.
RECERR Read(int sid, const char* name, int* value) {
  if (!value) return API_PARAMETER_ERR;
  int read = 0;
  const RECERR rc = GetSessionInt(sid, name, read);
  if (rc == REC_OK) *value = read;
  return rc;
}

RECERR Write(int sid, const char* name, int value, bool (*allowed)(int)) {
  if (!allowed(value)) {
    // An unknown collection is told first, as every other call tells it.
    int ignored = 0;
    // The read is made only for its return code. Brightness 101 gives E_INVALIDARG in an existing
    // collection but the read's own error in an unknown one, and nothing is written in either
    // case.
    const RECERR rc = GetSessionInt(sid, name, ignored);
    return rc == REC_OK ? E_INVALIDARG : rc;
  }
  return SetSessionInt(sid, name, value);
}

RECERR ReadText(int sid, const char* name, LPWSTR buffer, int size) {
  // The size counts bytes, not characters. Requiring at least 2 leaves room for the terminator and
  // keeps capacity - 1 below from wrapping round at zero.
  if (!buffer || size < 2) return API_PARAMETER_ERR;
  std::u16string text;
  const RECERR rc = GetSessionUText(sid, name, text);
  if (rc != REC_OK) return rc;
  // With 10 bytes the capacity is 5, so a text of six characters is cut to four plus the
  // terminator. An odd last byte is left unused.
  const size_t capacity = static_cast<size_t>(size) / sizeof(WCHAR);
  const size_t copied = std::min(text.size(), capacity - 1);
  std::copy_n(text.data(), copied, buffer);
  buffer[copied] = 0;
  // A text that was cut is still delivered, terminated, together with the error, so this code does
  // not mean an untouched buffer.
  return copied < text.size() ? API_BUFFERSIZE_ERR : REC_OK;
}

RECERR WriteText(int sid, const char* name, LPCWSTR text) {
  // A null text is replaced by an empty one only because a string cannot be built from null; the
  // next test still refuses it. A text that is really empty is accepted and clears the setting.
  std::u16string value = text ? text : u"";
  // The limit counts UTF-16 units: 1023 pass and 1024 are refused. A text stored here therefore
  // fits with its terminator into a buffer of 2048 bytes.
  if (!text || value.size() > kMaxPlusCharacters) {
    std::u16string ignored;
    const RECERR rc = GetSessionUText(sid, name, ignored);
    return rc == REC_OK ? E_INVALIDARG : rc;
  }
  return SetSessionUText(sid, name, value);
}

RECERR ReadSymbol(int sid, const char* name, WCHAR* symbol) {
  if (!symbol) return API_PARAMETER_ERR;
  int value = 0;
  const RECERR rc = GetSessionInt(sid, name, value);
  if (rc == REC_OK) *symbol = static_cast<WCHAR>(value);
  return rc;
}

// Zero is refused because it would be a terminator rather than a symbol. The upper bound is the
// largest WCHAR, so a code stored by the setters survives the cast in ReadSymbol.
bool Symbol(int value) { return Within<1, 0xFFFF>(value); }

// The settings of a group of values, read and written together: all are checked before
// any is written.
template <size_t N>
RECERR ReadAll(int sid, const char* const (&names)[N], int (&values)[N]) {
  // N is deduced from both arrays, so a names table and a values array of different lengths do not
  // compile together. The first error ends the loop with values partly filled, which is why
  // callers pass a local array.
  for (size_t i = 0; i < N; ++i) {
    const RECERR rc = GetSessionInt(sid, names[i], values[i]);
    if (rc != REC_OK) return rc;
  }
  return REC_OK;
}
template <size_t N>
RECERR WriteAll(int sid, const char* const (&names)[N], const int (&values)[N]) {
  // Reading the whole group first shows that the collection and every name exist before the first
  // write; the values read are not used.
  int current[N] = {};
  RECERR rc = ReadAll(sid, names, current);
  for (size_t i = 0; rc == REC_OK && i < N; ++i) rc = SetSessionInt(sid, names[i], values[i]);
  return rc;
}

// The order is a contract with the functions below, which address the values by index: 0 height, 1
// width, 2 space, 3 space included.
constexpr const char* kHnr[] = {"Kernel.OcrMgr.Hnr.BoxHeight", "Kernel.OcrMgr.Hnr.BoxWidth",
                                "Kernel.OcrMgr.Hnr.BoxSpace", "Kernel.OcrMgr.Hnr.SpaceIncluded"};
constexpr const char* kOmr[] = {"Kernel.OcrMgr.Omr.Fill", "Kernel.OcrMgr.Omr.Frame", "Kernel.OcrMgr.Omr.Sensitivity"};
// Indexes 4 and 5 are the bits per pixel and the background colour; the thumbnail getter and
// setter depend on this order.
constexpr const char* kThumbnail[] = {"Kernel.Imf.Thumbnail.Width",        "Kernel.Imf.Thumbnail.Height",
                                      "Kernel.Imf.Thumbnail.DpiX",         "Kernel.Imf.Thumbnail.DpiY",
                                      "Kernel.Imf.Thumbnail.BitsPerPixel", "Kernel.Imf.Thumbnail.BackColor"};
constexpr const char* kDropoutWeights = "Kernel.Imf.DropoutWeights";

// Refuses with E_INVALIDARG, after the collection was found to exist.
template <size_t N>
RECERR Refuse(int sid, const char* const (&names)[N]) {
  int current[N] = {};
  const RECERR rc = ReadAll(sid, names, current);
  return rc == REC_OK ? E_INVALIDARG : rc;
}

// Only the bit count is stored, not the format itself. Zero stands for an unknown format and makes
// the thumbnail setter refuse the call.
int BitsOfColorFormat(LONG format) {
  switch (format) {
    case 0x301:
      return 1;
    case 0x802:
      return 4;
    case 0x1002:
      return 8;
    case 0x3103:
      return 24;
    case 0x3003:
      return 32;
    default:
      return 0;
  }
}

}  // namespace

// One get/set pair over one setting, with the values its setter accepts.
#define TAV_SETTING_PAIR(Option, setting, allowed)                                                \
  RECERR kRecGet##Option(int sid, int* value) { return Read(sid, setting, value); }             \
  RECERR kRecSet##Option(int sid, int value) { return Write(sid, setting, value, allowed); }

// Each line makes two functions, here kRecGetImgConvMode and kRecSetImgConvMode. The parentheses
// around Within<0, 4> are needed because the preprocessor would otherwise split it at the comma
// into two macro arguments.
TAV_SETTING_PAIR(ImgConvMode, "Kernel.Imf.ConvMode", (Within<0, 4>))
TAV_SETTING_PAIR(ImgBrightness, "Kernel.Imf.Brightness", (Within<0, 100>))
TAV_SETTING_PAIR(ImgThreshold, "Kernel.Imf.Threshold", (Within<0, 255>))
TAV_SETTING_PAIR(ImgBinarizationMode, "Kernel.Imf.Binarization", (Within<0, 4>))
TAV_SETTING_PAIR(ImgInvert, "Kernel.Imf.Invert", (Within<0, 2>))
TAV_SETTING_PAIR(ImgResolEnhancement, "Kernel.Imf.ResEnhancement", (Within<0, 4>))
TAV_SETTING_PAIR(FaxCorrection, "Kernel.Imf.FaxCorrection", Any)
TAV_SETTING_PAIR(ImgDownsample, "Kernel.Imf.Downsample", Any)
TAV_SETTING_PAIR(ImgRotation, "Kernel.Imf.Rotation", Rotation)
TAV_SETTING_PAIR(ImgDespeckleMode, "Kernel.Imf.Despeckle", Any)
TAV_SETTING_PAIR(ImgDeskew, "Kernel.Imf.Deskew", (Within<0, 2>))
TAV_SETTING_PAIR(ImgSlope, "Kernel.Imf.Slope", Any)
TAV_SETTING_PAIR(PreserveOriginalImg, "Kernel.OcrMgr.Images.KeepOriginalImage", Any)
TAV_SETTING_PAIR(DecompMethod, "Kernel.Decomp.Method", (Within<0, 2>))
TAV_SETTING_PAIR(NongriddedTableDetect, "Kernel.Decomp.NongriddedTables", Any)
TAV_SETTING_PAIR(PageDescription, "Kernel.Decomp.PageDescription", Any)
TAV_SETTING_PAIR(MorFaxed, "Kernel.OcrMgr.MorFaxed", Any)
TAV_SETTING_PAIR(DefaultFillingMethod, "Kernel.OcrMgr.FillingMethod", (Within<0, 16>))
TAV_SETTING_PAIR(DefaultFilter, "Kernel.Chr.Filter", (Within<0, 127>))
TAV_SETTING_PAIR(HnrStyle, "Kernel.OcrMgr.Hnr.Style", (Within<0, 2>))
TAV_SETTING_PAIR(RMTradeoff, "Kernel.OcrMgr.Tradeoff", (Within<0, 2>))
TAV_SETTING_PAIR(DefaultRecognitionModule, "Kernel.OcrMgr.DefaultRM", (Within<0, 16>))
TAV_SETTING_PAIR(RetainColor, "Kernel.OcrMgr.RetainColor", (Within<0, 2>))
TAV_SETTING_PAIR(SingleLanguageDetection, "Kernel.Languages.SingleDetection", Any)
TAV_SETTING_PAIR(Spell, "Kernel.Spell.Enabled", Any)
TAV_SETTING_PAIR(SpellCorrection, "Kernel.Spell.Correction", Any)
TAV_SETTING_PAIR(SpellLanguage, "Kernel.Spell.Language", Language)

#undef TAV_SETTING_PAIR

RECERR kRecGetLanguagesPlus(int sid, LPWSTR buffer, int size) {
  return ReadText(sid, "Kernel.Languages.Plus", buffer, size);
}
RECERR kRecSetLanguagesPlus(int sid, LPCWSTR text) { return WriteText(sid, "Kernel.Languages.Plus", text); }
RECERR kRecGetFilterPlus(int sid, LPWSTR buffer, int size) { return ReadText(sid, "Kernel.Chr.FilterPlus", buffer, size); }
RECERR kRecSetFilterPlus(int sid, LPCWSTR text) { return WriteText(sid, "Kernel.Chr.FilterPlus", text); }

RECERR kRecGetMissingSymbol(int sid, WCHAR* symbol) { return ReadSymbol(sid, "Kernel.Chr.MissingSymbol", symbol); }
RECERR kRecSetMissingSymbol(int sid, WCHAR symbol) { return Write(sid, "Kernel.Chr.MissingSymbol", symbol, Symbol); }
RECERR kRecGetRejectionSymbol(int sid, WCHAR* symbol) {
  return ReadSymbol(sid, "Kernel.Chr.RejectionSymbol", symbol);
}
RECERR kRecSetRejectionSymbol(int sid, WCHAR symbol) {
  return Write(sid, "Kernel.Chr.RejectionSymbol", symbol, Symbol);
}

RECERR kRecGetHnrParams(int sid, HNR_PARAMS* params, int* spaceIncluded) {
  if (!params || !spaceIncluded) return API_PARAMETER_ERR;
  int values[4] = {};
  const RECERR rc = ReadAll(sid, kHnr, values);
  if (rc != REC_OK) return rc;
  *params = {values[0], values[1], values[2]};
  *spaceIncluded = values[3];
  return REC_OK;
}

RECERR kRecSetHnrParams(int sid, const HNR_PARAMS* params, int spaceIncluded) {
  if (!params) return API_PARAMETER_ERR;
  // Negative sizes are refused before any of the four settings is touched; zero is allowed and is
  // also the default.
  if (params->BoxHeight < 0 || params->BoxWidth < 0 || params->BoxSpace < 0) return Refuse(sid, kHnr);
  // SpaceIncluded is defined as Int, which is not folded by its definition, so it is brought to 0
  // or 1 here.
  return WriteAll(sid, kHnr, {params->BoxHeight, params->BoxWidth, params->BoxSpace, spaceIncluded ? 1 : 0});
}

RECERR kRecGetOmrParams(int sid, int* fill, int* frame, int* sensitivity) {
  if (!fill || !frame || !sensitivity) return API_PARAMETER_ERR;
  int values[3] = {};
  const RECERR rc = ReadAll(sid, kOmr, values);
  if (rc != REC_OK) return rc;
  *fill = values[0];
  *frame = values[1];
  *sensitivity = values[2];
  return REC_OK;
}

RECERR kRecSetOmrParams(int sid, int fill, int frame, int sensitivity) {
  // Frame takes 0 to 2 and sensitivity 0 to 3. Fill needs no check, since any nonzero value is
  // stored as 1.
  if (!Within<0, 2>(frame) || !Within<0, 3>(sensitivity)) return Refuse(sid, kOmr);
  return WriteAll(sid, kOmr, {fill ? 1 : 0, frame, sensitivity});
}

RECERR kRecGetDropoutColorWeights(int sid, int* red, int* green, int* blue) {
  if (!red || !green || !blue) return API_PARAMETER_ERR;
  int weights[3] = {};
  // The count has to match the three defaults the setting was defined with.
  const RECERR rc = GetSessionInts(sid, kDropoutWeights, weights, 3);
  if (rc != REC_OK) return rc;
  *red = weights[0];
  *green = weights[1];
  *blue = weights[2];
  return REC_OK;
}

RECERR kRecSetDropoutColorWeights(int sid, int red, int green, int blue) {
  const int weights[3] = {red, green, blue};
  // Only negative weights are refused; there is no upper limit, and the sum is not checked.
  if (red < 0 || green < 0 || blue < 0) {
    int current[3] = {};
    const RECERR rc = GetSessionInts(sid, kDropoutWeights, current, 3);
    return rc == REC_OK ? E_INVALIDARG : rc;
  }
  return SetSessionInts(sid, kDropoutWeights, weights, 3);
}

RECERR kRecSetThumbnailImgInfo(int sid, const THUMB_INFO* info, int color) {
  if (!info) return API_PARAMETER_ERR;
  const int bits = BitsOfColorFormat(info->ColorFormat);
  // The dimensions and resolutions must be above zero, while the colour is stored without a check.
  if (bits == 0 || info->Width <= 0 || info->Height <= 0 || info->DPIX <= 0 || info->DPIY <= 0)
    return Refuse(sid, kThumbnail);
  return WriteAll(sid, kThumbnail, {info->Width, info->Height, info->DPIX, info->DPIY, bits, color});
}

RECERR kRecGetThumbnailImgInfo(int sid, IMG_INFO* info, int* color) {
  if (!info || !color) return API_PARAMETER_ERR;
  int values[6] = {};
  const RECERR rc = ReadAll(sid, kThumbnail, values);
  if (rc != REC_OK) return rc;
  *info = IMG_INFO{};
  info->Width = values[0];
  info->Height = values[1];
  info->DPIX = values[2];
  info->DPIY = values[3];
  info->BitsPerPixel = static_cast<WORD>(values[4]);
  // Rounds the line up to whole 32-bit units: 100 pixels at 24 bits are 2400 bits, (2400 + 31) /
  // 32 is 75, and 75 * 4 gives 300 bytes. At 1 bit the same width takes 16 bytes. The product is
  // formed in 64 bits so that a large width does not overflow an int.
  info->BytesPerLine = static_cast<LONG>((static_cast<int64_t>(values[0]) * values[4] + 31) / 32 * 4);
  *color = values[5];
  return REC_OK;
}
