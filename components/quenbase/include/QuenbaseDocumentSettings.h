// The processing options of a settings collection as get/set pairs. Each pair reads and
// writes one value (or a few) of the collection's settings, so every option travels with the
// collection: copies, setting files and documents. The setting behind each pair is named in
// docs/SettingFiles.md. Getters take an output, setters the value; both answer
// API_PARAMETER_ERR for an unknown collection. A setter refuses a value outside the option's
// enumeration or range with E_INVALIDARG and changes nothing. Booleans are 32-bit integers,
// stored as 1 for any non-zero value.
#pragma once

#include <cstdint>

#include "QuenbaseImages.h"

// Image preprocessing.
QUENBASE_API RECERR kRecGetImgConvMode(int sid, int* mode);  // IMG_CONVERSION 0..4
QUENBASE_API RECERR kRecSetImgConvMode(int sid, int mode);
QUENBASE_API RECERR kRecGetImgBrightness(int sid, int* brightness);  // 0..100
QUENBASE_API RECERR kRecSetImgBrightness(int sid, int brightness);
QUENBASE_API RECERR kRecGetImgThreshold(int sid, int* threshold);  // 0..255
QUENBASE_API RECERR kRecSetImgThreshold(int sid, int threshold);
QUENBASE_API RECERR kRecGetImgBinarizationMode(int sid, int* mode);  // IMG_CONVERSION 0..4
QUENBASE_API RECERR kRecSetImgBinarizationMode(int sid, int mode);
QUENBASE_API RECERR kRecGetImgInvert(int sid, int* mode);  // IMG_INVERT 0..2
QUENBASE_API RECERR kRecSetImgInvert(int sid, int mode);
QUENBASE_API RECERR kRecGetImgResolEnhancement(int sid, int* mode);  // IMG_RESENH 0..4
QUENBASE_API RECERR kRecSetImgResolEnhancement(int sid, int mode);
QUENBASE_API RECERR kRecGetFaxCorrection(int sid, int* enabled);
QUENBASE_API RECERR kRecSetFaxCorrection(int sid, int enabled);
QUENBASE_API RECERR kRecGetImgDownsample(int sid, int* enabled);
QUENBASE_API RECERR kRecSetImgDownsample(int sid, int enabled);
QUENBASE_API RECERR kRecGetImgRotation(int sid, int* mode);  // IMG_ROTATE 0..4, 129..132
QUENBASE_API RECERR kRecSetImgRotation(int sid, int mode);
QUENBASE_API RECERR kRecGetImgDespeckleMode(int sid, int* enabled);
QUENBASE_API RECERR kRecSetImgDespeckleMode(int sid, int enabled);
QUENBASE_API RECERR kRecGetImgDeskew(int sid, int* mode);  // IMG_DESKEW 0..2
QUENBASE_API RECERR kRecSetImgDeskew(int sid, int mode);
QUENBASE_API RECERR kRecGetImgSlope(int sid, int* slope);  // any value
QUENBASE_API RECERR kRecSetImgSlope(int sid, int slope);
QUENBASE_API RECERR kRecGetPreserveOriginalImg(int sid, int* enabled);
QUENBASE_API RECERR kRecSetPreserveOriginalImg(int sid, int enabled);

// Page layout. The page description: bits 0-7 columns, 8-15 tables, 16-23 graphics, bit 24
// forms (any value is kept).
QUENBASE_API RECERR kRecGetDecompMethod(int sid, int* method);  // IMG_DECOMP 0..2
QUENBASE_API RECERR kRecSetDecompMethod(int sid, int method);
QUENBASE_API RECERR kRecGetNongriddedTableDetect(int sid, int* enabled);
QUENBASE_API RECERR kRecSetNongriddedTableDetect(int sid, int enabled);
QUENBASE_API RECERR kRecGetPageDescription(int sid, int* flags);
QUENBASE_API RECERR kRecSetPageDescription(int sid, int flags);

// Recognition.
QUENBASE_API RECERR kRecGetMorFaxed(int sid, int* enabled);
QUENBASE_API RECERR kRecSetMorFaxed(int sid, int enabled);
QUENBASE_API RECERR kRecGetDefaultFillingMethod(int sid, int* method);  // FILLINGMETHOD 0..16
QUENBASE_API RECERR kRecSetDefaultFillingMethod(int sid, int method);
QUENBASE_API RECERR kRecGetDefaultFilter(int sid, int* filter);  // CHR_FILTER bits, 0..127
QUENBASE_API RECERR kRecSetDefaultFilter(int sid, int filter);
QUENBASE_API RECERR kRecGetHnrStyle(int sid, int* style);  // HNR_STYLE 0..2
QUENBASE_API RECERR kRecSetHnrStyle(int sid, int style);
QUENBASE_API RECERR kRecGetRMTradeoff(int sid, int* tradeoff);  // RMTRADEOFF 0..2
QUENBASE_API RECERR kRecSetRMTradeoff(int sid, int tradeoff);
QUENBASE_API RECERR kRecGetDefaultRecognitionModule(int sid, int* module);  // RECOGNITIONMODULE 0..16
QUENBASE_API RECERR kRecSetDefaultRecognitionModule(int sid, int module);
QUENBASE_API RECERR kRecGetRetainColor(int sid, int* mode);  // RETAINCOLOR 0..2
QUENBASE_API RECERR kRecSetRetainColor(int sid, int mode);
QUENBASE_API RECERR kRecGetSingleLanguageDetection(int sid, int* enabled);
QUENBASE_API RECERR kRecSetSingleLanguageDetection(int sid, int enabled);

// Characters added to the languages, and to the filter. A getter copies the text into
// buffer, whose size is given in bytes (a text that does not fit is cut, terminated and
// answered with API_BUFFERSIZE_ERR); a setter takes at most 1023 characters (a null text
// gives E_INVALIDARG).
QUENBASE_API RECERR kRecGetLanguagesPlus(int sid, LPWSTR buffer, int size);
QUENBASE_API RECERR kRecSetLanguagesPlus(int sid, LPCWSTR text);
QUENBASE_API RECERR kRecGetFilterPlus(int sid, LPWSTR buffer, int size);
QUENBASE_API RECERR kRecSetFilterPlus(int sid, LPCWSTR text);

// The symbols written for a missing character and for a rejected one: one UTF-16 unit
// (0 is refused).
QUENBASE_API RECERR kRecGetMissingSymbol(int sid, WCHAR* symbol);
QUENBASE_API RECERR kRecSetMissingSymbol(int sid, WCHAR symbol);
QUENBASE_API RECERR kRecGetRejectionSymbol(int sid, WCHAR* symbol);
QUENBASE_API RECERR kRecSetRejectionSymbol(int sid, WCHAR symbol);

// Hand-printed numerals: the expected box height, width and leading space in 1/1200 inch
// (none negative), and whether spaces between characters are reported.
struct HNR_PARAMS {
  int32_t BoxHeight;
  int32_t BoxWidth;
  int32_t BoxSpace;
};
QUENBASE_API RECERR kRecGetHnrParams(int sid, HNR_PARAMS* params, int* spaceIncluded);
QUENBASE_API RECERR kRecSetHnrParams(int sid, const HNR_PARAMS* params, int spaceIncluded);

// Optical marks: fill (a boolean), frame (OMR_FRAME 0..2), sensitivity (OMR_SENSE 0..3).
QUENBASE_API RECERR kRecGetOmrParams(int sid, int* fill, int* frame, int* sensitivity);
QUENBASE_API RECERR kRecSetOmrParams(int sid, int fill, int frame, int sensitivity);

// Checking.
QUENBASE_API RECERR kRecGetSpell(int sid, int* enabled);
QUENBASE_API RECERR kRecSetSpell(int sid, int enabled);
QUENBASE_API RECERR kRecGetSpellCorrection(int sid, int* enabled);
QUENBASE_API RECERR kRecSetSpellCorrection(int sid, int enabled);
QUENBASE_API RECERR kRecGetSpellLanguage(int sid, int* language);  // LANGUAGES 0..124
QUENBASE_API RECERR kRecSetSpellLanguage(int sid, int language);

// The weights of red, green and blue in the grey level that binarisation computes (none
// negative; all 0: the standard luminance).
QUENBASE_API RECERR kRecGetDropoutColorWeights(int sid, int* red, int* green, int* blue);
QUENBASE_API RECERR kRecSetDropoutColorWeights(int sid, int red, int green, int blue);

// The thumbnails the engine makes: size, resolution and colour format (0x301 1 bit, 0x802
// 4 bits, 0x1002 8 bits, 0x3103 24 bits, 0x3003 32 bits per pixel) with the background
// colour. The getter answers them as an image description (rows padded to 4 bytes).
struct THUMB_INFO {
  LONG Width;
  LONG Height;
  LONG DPIX;
  LONG DPIY;
  LONG BytesPerLine;  // not kept: the getter computes it
  LONG ColorFormat;
};
QUENBASE_API RECERR kRecSetThumbnailImgInfo(int sid, const THUMB_INFO* info, int color);
QUENBASE_API RECERR kRecGetThumbnailImgInfo(int sid, IMG_INFO* info, int* color);
