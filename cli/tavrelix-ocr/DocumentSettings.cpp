/*
 * Collects property settings as pairs of texts and later writes them into a document through
 * IDispatch. The parsers check only the form of the option; whether a property exists and takes
 * its value is found out when ApplyPropertySettings asks the document. Settings are written in
 * list order, so for a property named twice the later value is put last.
 */
#include "DocumentSettings.h"

#include <cerrno>
#include <cstdlib>

#include "ComText.h"
#include "atl/atl.h"

namespace ocr {

// Text for the help only: ApplyPropertySettings looks names up in the document, not in this list.
const char* const kPropertyHelp =
    "\n"
    "Document properties for --set NAME=VALUE (numbers as the type library's values,\n"
    "booleans true/false, texts as written):\n"
    "  Conversion Brightness BrightnessThreshold Binarization Inversion ResEnhancement\n"
    "  FaxCorrection DownSample Rotation DespeckleMode Deskew Slope DecompMethod\n"
    "  NongriddedTableDetect ZoningFlags AutoZoning_Column AutoZoning_Table\n"
    "  AutoZoning_Graphics AutoZoning_Form LegalPleading MORFax DefaultFillingMethod\n"
    "  LanguagePlus Filter FilterPlus HNRStyle HNRBoxHeight HNRBoxWidth HNRBoxSpace\n"
    "  HNRSpaceIncluded TradeOff OMRFill OMRFrame OMRSensitivity Check Correction\n"
    "  SpellLanguage DefaultRecognitionModule MissingSymbol RejectionSymbol\n"
    "  LookForHeaderFooter LookForHyperlinks KeepOriginalImage KeepOCRImage RetainColors\n"
    "  OCRThreadCount SingleLanguageDetection\n";

namespace {

// The value as the client's variant: a whole number, a boolean, else the text.
ATL::CComVariant ValueOf(const std::string& text) {
  // Only these exact lower-case words become booleans; "True" goes on as text.
  if (text == "true") return ATL::CComVariant(true);
  if (text == "false") return ATL::CComVariant(false);
  char* end = nullptr;
  errno = 0;
  // Base 0 accepts prefixes: "0x10" is 16 and "010" is 8.
  const long number = std::strtol(text.c_str(), &end, 0);
  // The whole text must be a number that fits 32 bits. "12pt" stops at the p and stays text, as
  // does 3000000000, which a 64-bit long would hold.
  if (!text.empty() && !*end && errno == 0 && number >= INT32_MIN && number <= INT32_MAX)
    return ATL::CComVariant(static_cast<LONG>(number));
  Bstr wide(text);
  return ATL::CComVariant(wide.get());
}

}  // namespace

bool ParsePropertySetting(const std::string& text, PropertySettings& settings, std::string& error) {
  const size_t equals = text.find('=');
  // The first '=' divides the setting, so a value may contain more of them or be empty, but a name
  // may not be empty.
  if (equals == 0 || equals == std::string::npos) {
    error = "--set needs NAME=VALUE, not '" + text + "'";
    return false;
  }
  settings.push_back({text.substr(0, equals), text.substr(equals + 1)});
  return true;
}

bool ParseLayout(const std::string& text, PropertySettings& settings, std::string& error) {
  struct Layout {
    const char* name;
    const char* method;  // DCM_AUTO, DCM_STANDARD, DCM_LEGACY
    const char* column;  // the column behaviour: 1 one column
  };
  static const Layout kLayouts[] = {{"auto", "0", "0"}, {"column", "0", "1"}, {"block", "1", "0"}, {"sparse", "2", "0"}};
  for (const Layout& layout : kLayouts) {
    if (text != layout.name) continue;
    // Both properties are set for each layout, so "block" also puts AutoZoning_Column back to 0
    // after an earlier "column". The values stay texts and become numbers in ValueOf.
    settings.push_back({"DecompMethod", layout.method});
    settings.push_back({"AutoZoning_Column", layout.column});
    return true;
  }
  error = "--layout needs auto, column, block or sparse, not '" + text + "'";
  return false;
}

// Stops at the first failure; settings before it stay in the document.
HRESULT ApplyPropertySettings(IDocument* document, const PropertySettings& settings, std::string& error) {
  for (const PropertySetting& setting : settings) {
    Bstr name(setting.name);
    LPOLESTR names[] = {name.get()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = document->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) {
      error = "no document property " + setting.name;
      return hr;
    }
    ATL::CComVariant value = ValueOf(setting.value);
    // A property put through Invoke must pass its new value as an argument named
    // DISPID_PROPERTYPUT, hence one argument and one named argument.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params = {&value, &named, 1, 1};
    hr = document->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
    if (FAILED(hr)) {
      error = setting.name + "=" + setting.value + " is refused: " + ErrorText(hr);
      return hr;
    }
  }
  return S_OK;
}

}  // namespace ocr
