/*
 * Turns trace calls into lines for the sink along two paths. An entry or exit line is formatted
 * and written within one call. A record grows over several insertions: the calling thread's record
 * remembers through expect what the next insertion means, and closing it passes the collected
 * text, location and severity on. That record belongs to the thread and is shared by every module,
 * so a chain of insertions must stay on one thread.
 */
#include "LogModule.h"

#include "LogFormat.h"
#include "LogSink.h"

#include <charconv>
#include <new>

namespace morlisk {
namespace {

template <class T>
void AppendNumber(std::string& out, T value) {
  // Room for the longest 32-bit value, the 11 characters of -2147483648; a 64-bit value can need
  // 20 and would not fit. to_chars adds no terminator, so the length comes from end.
  char buffer[16];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, static_cast<size_t>(end - buffer));
}

// Records are filtered by the level their severity stands for.
int LevelOfSeverity(int severity) {
  // A higher level is more verbose: with the sink at 2, errors and warnings pass while a kValue
  // record, at 4, is dropped.
  switch (severity) {
    case kError:
      return 1;
    case kWarning:
      return 2;
    case kValue:
      return 4;
    default:
      return 3;
  }
}

}  // namespace

LogModule::Record& LogModule::Current() {
  // A thread's record is destroyed when the thread ends, before libraries unloaded at
  // process exit write their last records; those use one record of the process instead.
  struct Slot {
    Record record;
    bool* gone;
    ~Slot() { *gone = true; }
  };
  // Kept outside the slot, and trivially destructible, so it can still be read after the slot's
  // destructor has set it.
  thread_local bool gone = false;
  thread_local Slot slot{Record{}, &gone};
  if (!gone) return slot.record;
  alignas(Record) static unsigned char storage[sizeof(Record)];
  static Record* const late = new (storage) Record;
  return *late;
}

void LogModule::EntryLine(const char* prefix, int id, const char* method, const char* format, LogArgs args,
                          const char* suffix, int level, const char* file, int line) {
  LogSink& sink = LogSink::Instance();
  if (!sink.Accepts(level)) return;
  std::string spare;
  std::string& text = ThreadText(ThreadTextSlot::Line, spare);
  AppendFormatted(text, prefix, Args(id, method));
  AppendFormatted(text, format, args);
  // Appended as it is, not as a format, so a percent sign in the suffix stays text.
  if (suffix) text += suffix;
  sink.Write(name_, 'L', level, text, file, line, false);
}

void LogModule::ExitLine(const char* format, LogArgs args, int level, const char* file, int line) {
  LogSink& sink = LogSink::Instance();
  if (!sink.Accepts(level)) return;
  std::string spare;
  std::string& text = ThreadText(ThreadTextSlot::Line, spare);
  AppendFormatted(text, format, args);
  sink.Write(name_, 'L', level, text, file, line, false);
}

void LogModule::Start(Record& record) const {
  record.module = this;
  record.expect = Expect::Message;
  record.file.clear();
  record.line = 0;
  record.severity = kInformation;
  record.hideNext = false;
  record.text.clear();
}

void LogModule::Finish(Record& record) const {
  if (record.expect == Expect::Nothing) return;
  LogSink& sink = LogSink::Instance();
  // Filtering waits until here because the severity can arrive at any point of the chain. The
  // module named is the one that opened the record, even if another closes it.
  if (sink.Accepts(LevelOfSeverity(record.severity)))
    sink.Write(record.module->name_, 'S', record.severity, record.text, record.file.c_str(), record.line,
               record.severity == kError);
  record.expect = Expect::Nothing;
  record.text.clear();
}

std::string* LogModule::MessagePart() {
  Record& record = Current();
  if (record.expect == Expect::Nothing) Start(record);
  // A message part ends any wait for a location: an unsigned number inserted while a line is
  // expected joins the text instead.
  record.expect = Expect::Message;
  if (!record.hideNext) return &record.text;
  record.hideNext = false;
  record.text += kHiddenText;
  return nullptr;
}

ILogModule& LogModule::InsertManipulator(int32_t manipulator) {
  Record& record = Current();
  if (manipulator == kClose) {
    Finish(record);
  } else if (manipulator == kOpen) {
    Start(record);
  } else if (manipulator == kLocation) {
    if (record.expect == Expect::Nothing) Start(record);
    record.expect = Expect::File;
  } else if (manipulator == kHideNext) {
    if (record.expect == Expect::Nothing) Start(record);
    record.hideNext = true;
  } else {
    if (record.expect == Expect::Nothing) Start(record);
    record.severity = manipulator;
    record.expect = Expect::Message;
  }
  return *this;
}

ILogModule& LogModule::InsertPointer(const void* pointer) {
  if (std::string* text = MessagePart()) AppendPointer(*text, pointer);
  return *this;
}

ILogModule& LogModule::InsertUInt32(uint32_t value) {
  if (std::string* text = MessagePart()) AppendNumber(*text, value);
  return *this;
}

ILogModule& LogModule::InsertValue(int32_t value) {
  if (std::string* text = MessagePart()) AppendNumber(*text, value);
  return *this;
}

ILogModule& LogModule::InsertInt32(int32_t value) {
  Record& record = Current();
  if (record.expect == Expect::Line) {
    record.line = value;
    record.expect = Expect::Severity;
  } else if (std::string* text = MessagePart()) {
    AppendNumber(*text, value);
  }
  return *this;
}

ILogModule& LogModule::InsertWide(const char16_t* text) {
  if (std::string* out = MessagePart()) AppendUtf8(*out, text);
  return *this;
}

ILogModule& LogModule::InsertNarrow(const char* text) {
  Record& record = Current();
  if (record.expect == Expect::File) {
    record.file = text ? text : "";
    record.expect = Expect::Line;
  } else if (std::string* out = MessagePart()) {
    *out += text ? text : "(null)";
  }
  return *this;
}

}  // namespace morlisk
