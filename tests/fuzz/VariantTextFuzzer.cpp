// Variant conversion of text: any UTF-8 text converted to every scalar type, and each
// result back to text.
#include <cstdint>
#include <string>

#include "FuzzFiles.h"

// Makes a string variant of the input and converts it to each listed type and back to text,
// ignoring the results, since many texts rightly fail to convert.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = tav::ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  source.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  const VARTYPE types[] = {VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_I8,
                           VT_UI8, VT_R4, VT_R8, VT_BOOL, VT_ERROR, VT_EMPTY, VT_NULL, VT_ARRAY | VT_UI1};
  for (VARTYPE vt : types) {
    VARIANT value, back;
    VariantInit(&value);
    VariantInit(&back);
    if (SUCCEEDED(VariantChangeType(&value, &source, 0, vt))) {
      VariantChangeType(&back, &value, 0, VT_BSTR);
      // Changes how a boolean is written: "True" instead of "-1". The conversion first frees the
      // string that back already holds.
      VariantChangeType(&back, &value, VARIANT_ALPHABOOL, VT_BSTR);
    }
    VariantClear(&back);
    VariantClear(&value);
  }
  VariantClear(&source);
  return 0;
}
