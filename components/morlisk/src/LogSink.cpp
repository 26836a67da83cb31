#include "LogSink.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <new>

namespace morlisk {
namespace {

void AppendTime(std::string& out) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  char buffer[48];
  size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  out.append(buffer, n);
  int m = std::snprintf(buffer, sizeof buffer, ".%03ld", now.tv_nsec / 1000000);
  out.append(buffer, static_cast<size_t>(m));
}

// Keeps a record on one line: control characters become escapes.
void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", u);
      out += buffer;
    }
  }
}

void WriteAll(int fd, const std::string& line) {
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

LogSink& LogSink::Instance() {
  // Never destroyed, and not on the heap: modules may trace while other libraries run
  // their exit code, and unloading the library must not leave a block behind.
  alignas(LogSink) static unsigned char storage[sizeof(LogSink)];
  static LogSink* const sink = new (storage) LogSink;
  return *sink;
}

bool LogSink::Open(const LogConfig& config) {
  std::lock_guard<std::mutex> hold(lock_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  level_.store(0, std::memory_order_relaxed);
  if (!config.enabled || config.level <= 0) return false;
  fd_ = ::open(config.file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd_ < 0) return false;
  level_.store(config.level, std::memory_order_relaxed);
  return true;
}

void LogSink::Close() {
  std::lock_guard<std::mutex> hold(lock_);
  level_.store(0, std::memory_order_relaxed);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void LogSink::Write(const char* module, char tagKind, int tagValue, std::string_view text, const char* file,
                    int line) {
  std::string out;
  out.reserve(text.size() + 96);
  AppendTime(out);
  char head[96];
  int n = std::snprintf(head, sizeof head, " T%ld %s %c%d ", static_cast<long>(::gettid()), module, tagKind, tagValue);
  out.append(head, static_cast<size_t>(std::min<int>(n, sizeof head - 1)));
  AppendEscaped(out, text);
  out += " (";
  AppendEscaped(out, file ? file : "");
  out += ':';
  out += std::to_string(line);
  out += ")\n";
  std::lock_guard<std::mutex> hold(lock_);
  if (fd_ >= 0) WriteAll(fd_, out);
}

}  // namespace morlisk
