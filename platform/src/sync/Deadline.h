// A time limit given in milliseconds (INFINITE for none), as the remaining time of a wait
// that is resumed several times.
#pragma once

#include <chrono>

#include "tav/types.h"

namespace tav::sync {

class Deadline {
 public:
  explicit Deadline(DWORD timeoutMs)
      : timeoutMs_(timeoutMs), end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)) {}

  DWORD Remaining() const {
    if (timeoutMs_ == INFINITE) return INFINITE;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<DWORD>(left) : 0;
  }

 private:
  DWORD timeoutMs_;
  std::chrono::steady_clock::time_point end_;
};

}  // namespace tav::sync
