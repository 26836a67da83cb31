/*
 * Copies step parameters into the engine settings of a session, for recognition and for scanning.
 * Small readers fetch each key with a fallback that means "leave the setting alone", and the two
 * Apply methods call the engine only for keys that hold something else. One result is carried
 * through the whole sequence: after the first failure the later settings are skipped, while those
 * already made stay in the session.
 */
#include "StepOptions.h"

#include <string>

#include "CVMap.h"
#include "CVVar.h"
#include "Quenbase.h"
#include "QuenbaseScanning.h"

namespace duskmere::workflow {
namespace {

constexpr int kLanguageCount = 125;
constexpr int kFastTradeOff = 2;  // RMTRADEOFF
constexpr int kRetainColour = 1;  // RC_YES
// The colour-mode bits of RSDII: black and white or halftone, the grey modes, colour.
constexpr int kBinaryModes = 0x3;
constexpr int kColourMode = 0x80;

// A key that is missing or cannot be read as a long gives the fallback, so a failed read is not
// told apart from a default.
LONG Long(DM::IParams* params, const char* name, LONG fallback) {
  LONG value = fallback;
  return SUCCEEDED(params->GetParam(name, &value)) ? value : fallback;
}

bool Bool(DM::IParams* params, const char* name) {
  bool value = false;
  return SUCCEEDED(params->GetBool(name, &value)) && value;
}

std::u16string Text(DM::IParams* params, const char* name) {
  BSTR text = nullptr;
  std::u16string result;
  if (SUCCEEDED(params->GetParam(name, &text)) && text) result = text;
  // Freed only after the text is copied into result; SysFreeString accepts null, so a failed read
  // needs no branch of its own.
  SysFreeString(text);
  return result;
}

// The numbers of an array key as the engine's flags (languages, barcode types); false when
// the array is empty (or no array), S_OK in hr unless a number lies outside the flags.
template <class Flag, size_t N>
bool ArrayFlags(DM::IParams* params, const char* name, Flag (&flags)[N], HRESULT& hr) {
  DM::IP<DM::ICVVar> value;
  DM::IP<DM::ICVVector> items;
  LONG count = 0;
  if (FAILED(params->GetValue(name, &value)) || !value || FAILED(value->GetAsVector(&items)) || !items ||
      FAILED(items->Count(&count)) || count == 0)
    return false;
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    DM::IP<DM::ICVVar> item;
    LONG number = -1;
    hr = items->Item(i, &item, 0);
    if (SUCCEEDED(hr)) hr = item ? item->GetAsLong(&number) : E_INVALIDARG;
    // N comes from the array passed in: with 125 language flags, 0 to 124 are accepted and 125 or
    // -1 ends the loop with E_INVALIDARG. A number listed twice just sets its flag again.
    if (SUCCEEDED(hr) && (number < 0 || static_cast<size_t>(number) >= N)) hr = E_INVALIDARG;
    if (SUCCEEDED(hr)) flags[number] = 1;
  }
  // Also returned when an item failed, so callers must test hr after the call and before they use
  // the flags.
  return true;
}

}  // namespace

HRESULT StepOptions::ApplyRecognition(int session, DM::IParams* params) {
  HRESULT hr = S_OK;
  unsigned int flags[kLanguageCount] = {};
  // The flags start at zero and are passed as a whole, so languages that the key does not list are
  // passed as off.
  if (ArrayFlags(params, "srcLang", flags, hr) && SUCCEEDED(hr)) hr = kRecSetLanguages(session, flags);
  int types[quenbase::kBarTypeCount] = {};
  if (SUCCEEDED(hr) && ArrayFlags(params, "srcBars", types, hr) && SUCCEEDED(hr)) hr = kRecSetBarTypes(session, types);
  if (SUCCEEDED(hr) && Bool(params, "srcADLang")) hr = kRecSetSingleLanguageDetection(session, 1);
  const std::u16string dictionary = Text(params, "srcUDict");
  if (SUCCEEDED(hr) && !dictionary.empty()) hr = kRecSetUserDictionaryW(session, dictionary.c_str(), nullptr);
  const std::string vertical = tav::ToUtf8(Text(params, "srcPDict"));
  if (SUCCEEDED(hr) && !vertical.empty()) {
    char names[1][quenbase::kVerticalNameSize] = {};
    // The size counts UTF-8 bytes, not characters. A name must be shorter than the buffer, so that
    // the zeroed array keeps a terminating zero after the copy.
    if (vertical.size() >= sizeof names[0]) return E_INVALIDARG;
    vertical.copy(names[0], vertical.size());
    hr = kRecSetVerticalDictionaries(session, names, 1);
  }
  const std::u16string rejection = Text(params, "srcRejCh");
  if (SUCCEEDED(hr) && !rejection.empty()) hr = kRecSetRejectionSymbol(session, rejection[0]);
  const std::u16string added = Text(params, "srcAddCh");
  if (SUCCEEDED(hr) && !added.empty()) hr = kRecSetLanguagesPlus(session, added.c_str());
  const LONG layout = Long(params, "srcPgLay", -1);
  // Layout 0 is a real choice and is set; only negative values leave the method alone.
  if (SUCCEEDED(hr) && layout >= 0) hr = kRecSetDecompMethod(session, layout);
  if (SUCCEEDED(hr) && Bool(params, "srcOptSp")) hr = kRecSetRMTradeoff(session, kFastTradeOff);
  if (SUCCEEDED(hr) && (Bool(params, "srcPColT") || Bool(params, "srcPColG"))) hr = kRecSetRetainColor(session, kRetainColour);
  return hr;
}

HRESULT StepOptions::ApplyScan(int session, DM::IParams* params) {
  HRESULT hr = S_OK;
  const LONG source = Long(params, "sscSRC", 0);
  if (source > 0) hr = kRecSetScanPaperSource(session, source);
  const LONG mode = Long(params, "sscMODE", 0);
  if (SUCCEEDED(hr) && mode > 0) hr = kRecSetScanBitsPerSample(session, mode);
  const LONG paper = Long(params, "sscPGSIZE", 0);
  KRECSCANSIZE size = {};
  if (SUCCEEDED(hr) && paper > 0) hr = kRecGetScanStandardPaperSize(paper, &size);
  if (SUCCEEDED(hr) && paper > 0) hr = kRecSetScanPaperSize(session, &size);
  const LONG orientation = Long(params, "sscORIENT", 0);
  if (SUCCEEDED(hr) && orientation > 0) hr = kRecSetScanOrientation(session, orientation);
  if (SUCCEEDED(hr) && Bool(params, "sscDUPLEX")) hr = kRecSetScanDuplex(session, 1);
  int current = 0;
  // Read back after "sscMODE" was applied, so when that key is 0 the mode already in the
  // collection decides which keys count.
  if (SUCCEEDED(hr)) hr = kRecGetScanBitsPerSample(session, &current);
  if (FAILED(hr)) return hr;
  // The keys of the mode the pages are scanned in.
  struct ModeKeys {
    const char* resolution;
    const char* brightness;
    const char* automatic;
    const char* contrast;
  };
  // The binary bits are tested first: 0x80 picks the colour keys, 0x81 would pick the binary ones,
  // and a value with neither falls to grey.
  const ModeKeys keys = (current & kBinaryModes)   ? ModeKeys{"sscRESBIN", "sscBRTBIN", "sscBRTBINAUTO", nullptr}
                        : (current & kColourMode) ? ModeKeys{"sscRESCLR", "sscBRTCLR", "sscBRTCLRAUTO", "sscCONCLR"}
                                                  : ModeKeys{"sscRESGRY", "sscBRTGRY", "sscBRTGRYAUTO", "sscCONGRY"};
  const LONG resolution = Long(params, keys.resolution, 0);
  if (resolution > 0) hr = kRecSetScanResolution(session, resolution);
  // Automatic brightness is the device's middle value, as the engine has no measuring of its own.
  const LONG brightness = Bool(params, keys.automatic) ? 50 : Long(params, keys.brightness, -1);
  // Unlike resolution, brightness and contrast take 0 as a value to set, which is why their
  // default is -1.
  if (SUCCEEDED(hr) && brightness >= 0) hr = kRecSetScanBrightness(session, brightness);
  // The binary mode has no contrast key, and the null name must not reach Long.
  const LONG contrast = keys.contrast ? Long(params, keys.contrast, -1) : -1;
  if (SUCCEEDED(hr) && contrast >= 0) hr = kRecSetScanContrast(session, contrast);
  return hr;
}

}  // namespace duskmere::workflow
