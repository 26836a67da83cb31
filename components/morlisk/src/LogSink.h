// The trace file: one lock and one write per line, so lines from several threads never mix.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "LogConfig.h"

namespace morlisk {

class LogSink {
 public:
  static LogSink& Instance();

  // Opens the configured file for appending; false when tracing stays off.
  bool Open(const LogConfig& config);
  void Close();

  // Whether a line or record of this level would be written.
  bool Accepts(int level) const { return level <= level_.load(std::memory_order_relaxed); }

  // Writes one line: time, thread, module, tag ("L6" for a trace line, "S101" for a
  // record), the text with control characters escaped, and the location.
  void Write(const char* module, char tagKind, int tagValue, std::string_view text, const char* file, int line);

 private:
  std::mutex lock_;
  int fd_ = -1;
  std::atomic<int> level_{0};
};

}  // namespace morlisk
