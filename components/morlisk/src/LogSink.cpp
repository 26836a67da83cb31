#include "LogSink.h"

#include "LogFormat.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <new>

namespace morlisk {
namespace {

// Buffered lines beyond this go to the file at once.
constexpr size_t kBufferLimit = 64 * 1024;
constexpr auto kFlushInterval = std::chrono::milliseconds(100);

// What a thread formats every line with: its system id, and the date and time of the
// last second it wrote in.
struct ThreadCache {
  long tid = 0;
  time_t second = -1;
  char stamp[32] = {};
  size_t stampLength = 0;
};

ThreadCache& Cache() {
  thread_local ThreadCache cache;
  return cache;
}

void AppendNumber(std::string& out, long value) {
  char buffer[24];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, static_cast<size_t>(end - buffer));
}

void AppendTime(std::string& out, ThreadCache& cache) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec != cache.second) {
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    cache.stampLength = std::strftime(cache.stamp, sizeof cache.stamp, "%Y-%m-%d %H:%M:%S", &local);
    cache.second = now.tv_sec;
  }
  out.append(cache.stamp, cache.stampLength);
  const long ms = now.tv_nsec / 1000000;
  const char digits[4] = {'.', static_cast<char>('0' + ms / 100), static_cast<char>('0' + ms / 10 % 10),
                          static_cast<char>('0' + ms % 10)};
  out.append(digits, sizeof digits);
}

// Keeps a record on one line: control characters become escapes.
void AppendEscaped(std::string& out, std::string_view text) {
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char u = static_cast<unsigned char>(text[i]);
    if (u >= 0x20 && u != 0x7F) continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    if (u == '\n') {
      out += "\\n";
    } else if (u == '\r') {
      out += "\\r";
    } else if (u == '\t') {
      out += "\\t";
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      const char escape[4] = {'\\', 'x', kHex[u >> 4], kHex[u & 15]};
      out.append(escape, sizeof escape);
    }
  }
  out.append(text.data() + plain, text.size() - plain);
}

void WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Set once the library has been unloaded or the process is exiting: from then on every
// line goes to the file at once, since nothing would flush it later.
std::atomic<bool> g_unloaded{false};

}  // namespace

LogSink& LogSink::Instance() {
  // Never destroyed, and not on the heap: modules may trace while other libraries run
  // their exit code, and unloading the library must not leave a block behind.
  alignas(LogSink) static unsigned char storage[sizeof(LogSink)];
  static LogSink* const sink = [] {
    ::pthread_atfork(&LogSink::BeforeFork, &LogSink::AfterForkInParent, &LogSink::AfterForkInChild);
    return new (storage) LogSink;
  }();
  return *sink;
}

bool LogSink::Open(const LogConfig& config) {
  StopFlusher();
  std::lock_guard<std::mutex> hold(lock_);
  FlushLocked();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  level_.store(0, std::memory_order_relaxed);
  if (!config.enabled || config.level <= 0) return false;
  fd_ = ::open(config.file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd_ < 0) return false;
  level_.store(config.level, std::memory_order_relaxed);
  flusherWanted_ = true;
  return true;
}

void LogSink::Close() {
  StopFlusher();
  std::lock_guard<std::mutex> hold(lock_);
  FlushLocked();
  level_.store(0, std::memory_order_relaxed);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void LogSink::Write(const char* module, char tagKind, int tagValue, std::string_view text, const char* file, int line,
                    bool flush) {
  ThreadCache& cache = Cache();
  if (cache.tid == 0) cache.tid = static_cast<long>(::gettid());
  std::string spare;
  std::string& out = ThreadText(ThreadTextSlot::Output, spare);
  AppendTime(out, cache);
  out += " T";
  AppendNumber(out, cache.tid);
  out += ' ';
  out += module;
  out += ' ';
  out += tagKind;
  AppendNumber(out, tagValue);
  out += ' ';
  AppendEscaped(out, text);
  out += " (";
  AppendEscaped(out, file ? file : "");
  out += ':';
  AppendNumber(out, line);
  out += ")\n";
  std::lock_guard<std::mutex> hold(lock_);
  if (fd_ < 0) return;
  buffer_ += out;
  if (flush || buffer_.size() >= kBufferLimit || g_unloaded.load(std::memory_order_relaxed)) FlushLocked();
  if (flusherWanted_) StartFlusher();
}

void LogSink::Flush() {
  std::lock_guard<std::mutex> hold(lock_);
  FlushLocked();
}

void LogSink::FlushLocked() {
  if (buffer_.empty()) return;
  if (fd_ >= 0) WriteAll(fd_, buffer_);
  buffer_.clear();
}

// Called with lock_ held.
void LogSink::StartFlusher() {
  flusherWanted_ = false;
  stopping_ = false;
  pthread_t thread;
  if (::pthread_create(&thread, nullptr,
                       [](void* self) -> void* {
                         static_cast<LogSink*>(self)->RunFlusher();
                         return nullptr;
                       },
                       this) == 0) {
    flusher_ = thread;
    hasFlusher_ = true;
  }
}

void LogSink::StopFlusher() {
  pthread_t thread;
  {
    std::lock_guard<std::mutex> hold(lock_);
    flusherWanted_ = false;
    if (!hasFlusher_) return;
    hasFlusher_ = false;
    stopping_ = true;
    thread = flusher_;
  }
  wake_.notify_all();
  ::pthread_join(thread, nullptr);
}

void LogSink::RunFlusher() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!stopping_) {
    wake_.wait_for(hold, kFlushInterval);
    FlushLocked();
  }
}

// A fork copies the buffer: its lines go to the file first, so that the child does not
// write them a second time.
void LogSink::BeforeFork() {
  LogSink& sink = Instance();
  sink.lock_.lock();
  sink.FlushLocked();
}

void LogSink::AfterForkInParent() { Instance().lock_.unlock(); }

// The child has no flushing thread and its thread has a new id.
void LogSink::AfterForkInChild() {
  LogSink& sink = Instance();
  new (&sink.wake_) std::condition_variable;  // its waiters were threads of the parent
  sink.flusherWanted_ = sink.hasFlusher_ || sink.flusherWanted_;
  sink.hasFlusher_ = false;
  sink.lock_.unlock();
  Cache().tid = 0;
}

void LogSink::AtUnload() {
  g_unloaded.store(true, std::memory_order_relaxed);
  StopFlusher();
  Flush();
}

}  // namespace morlisk

// Unloading the library or ending the process writes what is buffered.
[[gnu::destructor]] static void FlushTraceAtUnload() { morlisk::LogSink::Instance().AtUnload(); }
