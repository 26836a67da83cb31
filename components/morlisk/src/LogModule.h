// A trace module: formats entry and exit lines and builds records from chains of
// insertions, one record per thread at a time.
#pragma once

#include <string>

#include "Morlisk.h"

namespace morlisk {

class LogModule final : public ILogModule {
 public:
  explicit LogModule(const char* name) : name_(name) {}

  void EntryLine(const char* prefix, int id, const char* method, const char* format, LogArgs args, const char* suffix,
                 int level, const char* file, int line) override;
  void ExitLine(const char* format, LogArgs args, int level, const char* file, int line) override;
  ILogModule& InsertManipulator(int32_t manipulator) override;
  ILogModule& InsertPointer(const void* pointer) override;
  ILogModule& InsertUInt32(uint32_t value) override;
  ILogModule& InsertValue(int32_t value) override;
  ILogModule& InsertInt32(int32_t value) override;
  ILogModule& InsertWide(const char16_t* text) override;
  ILogModule& InsertNarrow(const char* text) override;

 private:
  enum class Expect { Nothing, File, Line, Severity, Message };

  // The record the calling thread is building.
  struct Record {
    const LogModule* module = nullptr;
    Expect expect = Expect::Nothing;
    std::string file;
    int line = 0;
    int severity = kInformation;
    bool hideNext = false;
    std::string text;
  };

  static Record& Current();
  // The record to append a message part to, opened implicitly when none is open; null
  // when the part is hidden (its "<hidden>" already appended).
  std::string* MessagePart();
  void Start(Record& record) const;
  void Finish(Record& record) const;

  const char* name_;
};

}  // namespace morlisk
