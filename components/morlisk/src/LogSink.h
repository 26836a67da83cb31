// The trace file. Lines are formatted on the calling thread and appended to one buffer
// under one lock, so lines from several threads never mix; the buffer goes to the file
// in whole lines with one write: at once for a record of error severity, on
// MorliskFlush, when it grows large, at least every 100 ms (a flushing thread), before a
// fork, when the file is closed and when the library is unloaded or the process exits.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

#include <pthread.h>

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
  // record), the text with control characters escaped, and the location. With flush the
  // line and all before it reach the file before the call returns.
  void Write(const char* module, char tagKind, int tagValue, std::string_view text, const char* file, int line,
             bool flush);
  // Writes the buffered lines to the file.
  void Flush();
  // Writes what is buffered and stops the flushing thread when the library is unloaded or
  // the process exits; later lines go to the file at once.
  void AtUnload();

 private:
  void FlushLocked();
  void StartFlusher();
  void StopFlusher();
  void RunFlusher();
  static void BeforeFork();
  static void AfterForkInParent();
  static void AfterForkInChild();

  std::mutex lock_;
  std::string buffer_;
  int fd_ = -1;
  std::atomic<int> level_{0};
  // The flushing thread, started with the file; a forked child starts its own when it
  // first writes.
  pthread_t flusher_{};
  bool hasFlusher_ = false;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool flusherWanted_ = false;
};

}  // namespace morlisk
