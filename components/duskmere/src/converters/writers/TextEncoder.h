// Turns the UTF-8 text a writer built into the bytes of the chosen encoding.
#pragma once

#include <string>

#include "WriterOptions.h"

namespace duskmere::writers {

class TextEncoder {
 public:
  // UTF-8 as is; UTF-8 with its byte order mark; UTF-16LE with its byte order mark.
  static std::string Encode(std::string utf8, TextEncoding encoding);
};

}  // namespace duskmere::writers
