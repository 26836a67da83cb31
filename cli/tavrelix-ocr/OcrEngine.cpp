/*
 * Holds the engine and the choices made on it for the whole run. Start must succeed before the
 * other methods, which use m_engine without checking it. SelectConverter resolves a format to a
 * converter and keeps its extension, from which the batch builds output names; SelectLanguages
 * changes the engine's own language set. On failure the methods return the HRESULT and put a
 * message for the user in error.
 */
#include "OcrEngine.h"

#include <strings.h>

#include "ComText.h"

namespace ocr {

namespace {

struct ShortName {
  const char* shortName;
  const char* converter;
};

constexpr ShortName kShortNames[] = {
    {"txt", "Converters.Text.TXT"},         {"pdf", "Converters.PDF.ImageOnText"},
    {"hocr", "Converters.Web.HOCR"},        {"alto", "Converters.XML.ALTO"},
    {"rtf", "Converters.Word.RTF"},         {"csv", "Converters.Text.CSV"},
    {"tiff", "Converters.Image.TIFF"},      {"pdf-text", "Converters.PDF.Text"},
};

// Takes over the BSTR and frees it. Null is allowed and gives an empty string, so results of calls
// that never ran can be passed.
std::string TakeText(BSTR text) {
  std::string narrow = Narrow(text);
  SysFreeString(text);
  return narrow;
}

// Drops one leading dot, so ".txt" and "txt" are both kept as "txt"; Batch::Target adds the dot
// itself.
std::string NormalisedExtension(std::string extension) {
  if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
  return extension;
}

bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

// Ignores case, so "PDF" finds the pdf entry. Null means the text is no short name, which
// SelectConverter then tries as a full converter name.
const char* ConverterForShortName(const std::string& format) {
  for (const ShortName& entry : kShortNames)
    if (SameText(entry.shortName, format)) return entry.converter;
  return nullptr;
}

HRESULT OcrEngine::Start(std::string& error) {
  CLSID clsid = GUID_NULL;
  HRESULT hr = CLSIDFromProgID(u"Tavrelix.Engine", &clsid);
  if (SUCCEEDED(hr)) hr = m_engine.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = m_engine->Init(nullptr, nullptr);
  if (FAILED(hr)) error = "the engine cannot start: " + ErrorText(hr);
  return hr;
}

HRESULT OcrEngine::SelectConverter(const std::string& format, std::string& error) {
  ATL::CComPtr<IConverters> converters;
  HRESULT hr = m_engine->get_Converters(&converters);
  const char* name = ConverterForShortName(format);
  if (SUCCEEDED(hr)) {
    ATL::CComVariant index(Wide(name ? name : format).c_str());
    hr = converters->get_Item(index, &m_converter);
  }
  BSTR extension = nullptr;
  if (SUCCEEDED(hr)) hr = m_converter->get_Extension(&extension);
  if (FAILED(hr)) {
    error = "unknown output format '" + format + "' (see --list-formats): " + ErrorText(hr);
    return hr;
  }
  // Reached only on success, so the extension belongs to the converter just chosen.
  m_extension = NormalisedExtension(TakeText(extension));
  return S_OK;
}

HRESULT OcrEngine::SelectLanguages(const std::string& languages, std::string& error) {
  ATL::CComPtr<IRecognitionLanguages> all;
  LONG count = 0;
  HRESULT hr = m_engine->get_RecognitionLanguages(&all);
  if (SUCCEEDED(hr)) hr = all->get_Count(&count);
  // Everything is switched off first, so only the named languages end up enabled. An error further
  // on leaves the set partly chosen, and the caller must not go on to recognise with it.
  if (SUCCEEDED(hr)) hr = all->DisableAll();
  for (size_t start = 0; SUCCEEDED(hr) && start <= languages.size();) {
    // Without another '+', find returns npos and min cuts it to the length. "eng+deu" gives "eng"
    // with start moving to 4, then "deu" with start 8, which is past the length 7 and ends the
    // loop.
    const size_t end = std::min(languages.find('+', start), languages.size());
    const std::string wanted = languages.substr(start, end - start);
    start = end + 1;
    bool found = false;
    for (LONG i = 0; SUCCEEDED(hr) && !found && i < count; ++i) {
      ATL::CComPtr<IRecognitionLanguage> language;
      BSTR names[4] = {};
      hr = all->get_Item(i, &language);
      if (SUCCEEDED(hr)) {
        // A language can be named by any of these four texts in either case; the ISO codes for
        // German are deu, ger and de.
        language->get_Name_639_3(&names[0]);
        language->get_Name_639_2B(&names[1]);
        language->get_Name_639_1(&names[2]);
        language->get_Name(&names[3]);
      }
      for (BSTR& name : names) found = found || SameText(TakeText(name), wanted);
      if (found) hr = language->put_Enabled(VARIANT_TRUE);
    }
    // Only a search that ran through without a server error means an unknown name; other failures
    // get the general message below.
    if (SUCCEEDED(hr) && !found) {
      error = "unknown recognition language '" + wanted + "'";
      return E_INVALIDARG;
    }
  }
  if (FAILED(hr)) error = "the recognition languages cannot be chosen: " + ErrorText(hr);
  return hr;
}

HRESULT OcrEngine::ListFormats(std::vector<FormatInfo>& formats, std::string& error) {
  ATL::CComPtr<IConverters> converters;
  LONG count = 0;
  HRESULT hr = m_engine->get_Converters(&converters);
  if (SUCCEEDED(hr)) hr = converters->get_Count(&count);
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    ATL::CComPtr<IConverter> converter;
    BSTR name = nullptr, description = nullptr, extension = nullptr;
    hr = converters->get_Item(ATL::CComVariant(i), &converter);
    if (SUCCEEDED(hr)) hr = converter->get_Name(&name);
    if (SUCCEEDED(hr)) hr = converter->get_DisplayName(&description);
    if (SUCCEEDED(hr)) hr = converter->get_Extension(&extension);
    // Built even when a getter failed, because TakeText frees the texts already received. Only
    // complete entries are added to the list.
    FormatInfo info{TakeText(name), TakeText(description), NormalisedExtension(TakeText(extension))};
    if (SUCCEEDED(hr)) formats.push_back(std::move(info));
  }
  if (FAILED(hr)) error = "the converters cannot be listed: " + ErrorText(hr);
  return hr;
}

}  // namespace ocr
