// Small conversions between the program's UTF-8 and the server's UTF-16 texts, and the
// calling thread's error description.
#pragma once

#include <string>

#include "platform.h"

namespace ocr {

std::u16string Wide(const std::string& text);
std::string Narrow(const OLECHAR* text);

// A BSTR owned for the length of a call.
class Bstr {
 public:
  explicit Bstr(const std::string& text);
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr();
  BSTR get() const { return m_bstr; }

 private:
  BSTR m_bstr;
};

// An omitted optional argument (for a page list: all loaded pages).
VARIANT MissingArgument();

// The description of the calling thread's error information, else the result in hex.
std::string ErrorText(HRESULT hr);

}  // namespace ocr
