// A progress line on standard error while files are recognised: files and pages done,
// elapsed and remaining time. Drawn only when standard error is a terminal.
#pragma once

#include <chrono>
#include <mutex>

#include "platform.h"

namespace ocr {

class ProgressBar {
 public:
  ProgressBar(size_t files, bool enabled);
  ~ProgressBar();

  void FileDone(LONG pages);

 private:
  void Draw();

  std::mutex m_lock;
  const size_t m_files;
  const bool m_enabled;
  size_t m_done = 0;
  LONG m_pages = 0;
  const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

}  // namespace ocr
