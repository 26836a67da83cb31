// The one engine of the program: created through the registry, initialised, with the
// converter and the recognition languages the command line chose.
#pragma once

#include <string>
#include <vector>

#include "Tavrelix.h"
#include "atl/atl.h"

namespace ocr {

struct FormatInfo {
  std::string name, description, extension;
};

class OcrEngine {
 public:
  // Creates and initialises the engine; error holds the server's description on failure.
  HRESULT Start(std::string& error);

  // The converter named by a short name (txt, pdf, ...) or by one of Engine.Converters' names.
  HRESULT SelectConverter(const std::string& format, std::string& error);

  // Enables exactly the languages of "eng+deu" (by their ISO 639 codes or English names).
  HRESULT SelectLanguages(const std::string& languages, std::string& error);

  HRESULT ListFormats(std::vector<FormatInfo>& formats, std::string& error);

  IEngine* Engine() const { return m_engine; }
  IConverter* Converter() const { return m_converter; }
  const std::string& Extension() const { return m_extension; }

 private:
  ATL::CComPtr<IEngine> m_engine;
  ATL::CComPtr<IConverter> m_converter;
  std::string m_extension;
};

// The converter names behind the short format names users expect.
const char* ConverterForShortName(const std::string& format);

}  // namespace ocr
