// The outcome of a conversion: a result code and, on failure, a text saying what failed.
#pragma once

#include <string>

#include "platform.h"

namespace duskmere::writers {

struct WriteResult {
  HRESULT code = S_OK;
  std::string message;

  bool Ok() const { return SUCCEEDED(code); }
  static WriteResult Fail(HRESULT code, std::string message) { return {code, std::move(message)}; }
};

}  // namespace duskmere::writers
