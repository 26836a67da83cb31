// The engine's modules and the versions of the libraries behind them. Each record is made
// when the engine starts (recognition data present or not decides a recognition module's
// state); modules with no counterpart here are missing.
#include <tesseract/version.h>
#include <unicode/uversion.h>
#include <ZXing/ZXVersion.h>

#include <cstdio>
#include <mutex>

#include "EngineState.h"
#include "Quenbase.h"
#include "RecognitionData.h"

#ifndef TAV_HUNSPELL_VERSION
// These defaults stand when the build defines no version; Parse turns them into 0.
#define TAV_HUNSPELL_VERSION "0.0.0"
#endif
#ifndef TAV_SANE_VERSION
#define TAV_SANE_VERSION "0.0.0"
#endif
#ifndef TAV_LEPTONICA_VERSION
#define TAV_LEPTONICA_VERSION "0.0.0"
#endif

namespace quenbase {
namespace {

// One byte each for minor and patch, so both must stay below 256 or they run into the part above:
// 1.82.0 becomes 0x015200.
constexpr uint32_t Pack(uint32_t major, uint32_t minor, uint32_t patch) { return major << 16 | minor << 8 | patch; }

// Parts that are absent from the text stay 0, so "1.7" gives the same value as "1.7.0", 0x010700.
uint32_t Parse(const char* text) {
  unsigned major = 0, minor = 0, patch = 0;
  std::sscanf(text, "%u.%u.%u", &major, &minor, &patch);
  return Pack(major, minor, patch);
}

// The values are indexes into g_modules, which callers receive as an array, so the order is part
// of the interface.
enum Module {
  INFO_API, INFO_MOR, INFO_DOT, INFO_BAR, INFO_OMR, INFO_HNR, INFO_DCM, INFO_IMG, INFO_IMF, INFO_CHR,
  INFO_DTXT, INFO_SPL, INFO_RSD, INFO_QXR, INFO_MGR, INFO_MTX, INFO_MAT, INFO_BAR_AMP, INFO_PLUS2W,
  INFO_FRX, INFO_PLUS3W, INFO_ASN, INFO_XOCR, INFO_LFR, INFO_ASP
};

constexpr uint32_t kEngineVersion = Pack(9, 0, 0);
constexpr int kEnglish = 0, kJapanese = 119, kChineseSimplified = 120, kKorean = 122;

MODULE_INFO g_modules[kModuleCount];

// Marks every module as missing first and then overwrites those that exist, so a module not named
// below keeps API_MODULEMISSING_ERR.
void Refresh() {
  UVersionInfo icu{};
  u_getVersion(icu);
  const MODULE_INFO ready{kEngineVersion, REC_OK};
  const MODULE_INFO missing{0, API_MODULEMISSING_ERR};
  // TESSERACT_VERSION is already packed in the same way as Pack does it. English data decides for
  // these modules: without it they report a load error, which differs from a missing module, but
  // keep their version.
  const MODULE_INFO recognition{TESSERACT_VERSION,
                                RecognitionDataInstalled(kEnglish) ? REC_OK : API_MODULELOAD_ERR};
  // Data for one of these languages is enough for INFO_ASN to be ready.
  const bool asian = RecognitionDataInstalled(kChineseSimplified) || RecognitionDataInstalled(kJapanese) ||
                     RecognitionDataInstalled(kKorean);
  const MODULE_INFO barcode{Pack(ZXING_VERSION_MAJOR, ZXING_VERSION_MINOR, ZXING_VERSION_PATCH), REC_OK};
  const MODULE_INFO image{Parse(TAV_LEPTONICA_VERSION), REC_OK};
  for (MODULE_INFO& module : g_modules) module = missing;
  for (int module : {INFO_API, INFO_MGR, INFO_DCM, INFO_DTXT}) g_modules[module] = ready;
  for (int module : {INFO_MOR, INFO_MTX, INFO_PLUS2W, INFO_PLUS3W, INFO_FRX, INFO_XOCR, INFO_DOT})
    g_modules[module] = recognition;
  g_modules[INFO_ASN] = asian ? MODULE_INFO{TESSERACT_VERSION, REC_OK} : missing;
  g_modules[INFO_BAR] = g_modules[INFO_BAR_AMP] = barcode;
  g_modules[INFO_IMG] = g_modules[INFO_IMF] = image;
  g_modules[INFO_OMR] = image;  // the mark reader measures with Leptonica
  g_modules[INFO_CHR] = MODULE_INFO{Pack(icu[0], icu[1], icu[2]), REC_OK};
  g_modules[INFO_SPL] = MODULE_INFO{Parse(TAV_HUNSPELL_VERSION), REC_OK};
  g_modules[INFO_RSD] = MODULE_INFO{Parse(TAV_SANE_VERSION), REC_OK};
}

}  // namespace
}  // namespace quenbase

// The table belongs to the engine and must not be freed. On an error after the pointer check the
// caller gets a null table and a count of 0.
RECERR kRecGetModulesInfo(const MODULE_INFO** modules, int* count) {
  using namespace quenbase;
  if (!modules || !count) return API_PARAMETER_ERR;
  *modules = nullptr;
  *count = 0;
  // Checked before call_once, so a call made while the engine is stopped does not use up the
  // single filling.
  RECERR rc = EngineState::Instance().CheckStarted();
  if (rc != REC_OK) return rc;
  static std::once_flag once;
  // The first successful call fills the table for the life of the process; recognition data
  // installed afterwards does not change the states.
  std::call_once(once, Refresh);
  *modules = g_modules;
  *count = kModuleCount;
  return REC_OK;
}
