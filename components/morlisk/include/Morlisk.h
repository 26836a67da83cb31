// The tracing library: a table of trace modules, each an ILogModule that writes entry
// lines, exit lines and records to the trace file named by "morlisk_log.ini".
//
// A caller reads its module from g_RecLogModules once per trace point and does nothing
// more when the entry is null, so a traced call costs one load and one test with tracing
// off:
//
//   if (ILogModule* log = MorliskModule(morlisk::kModuleTavrelix))
//     log->EntryLine("[%i]-> %s( ", 0, "Engine.Init", "Name=%ws", morlisk::Args(name), " );",
//                    6, "Engine", __LINE__);
//
// Arguments keep their real types (morlisk::Args captures each one), so the library
// formats a pointer, a wide text or an integer correctly whatever conversion the format
// names. Wrap a value in morlisk::Secret to have it shown as "<hidden>".
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "tav/types.h"

namespace morlisk {

// Entries of g_RecLogModules.
inline constexpr int kModuleCount = 128;
inline constexpr int kModuleTavrelix = 65;

// Manipulators: 2 opens a record, 3 announces its location (file, then line), a severity
// follows, then the message parts; 1 closes and writes it. kHideNext shows the next
// inserted value as "<hidden>".
inline constexpr int32_t kClose = 1;
inline constexpr int32_t kOpen = 2;
inline constexpr int32_t kLocation = 3;
inline constexpr int32_t kHideNext = 4;

// Record severities.
inline constexpr int32_t kError = 101;
inline constexpr int32_t kInformation = 102;
inline constexpr int32_t kWarning = 103;
inline constexpr int32_t kValue = 105;

// Level of the entry and exit lines of a traced method.
inline constexpr int kMethodLevel = 6;

// One argument of an entry or exit line, with its real type.
enum class ArgKind : uint8_t { Signed, Unsigned, Real, Pointer, Text, WideText, Guid };

struct LogArg {
  ArgKind kind = ArgKind::Signed;
  uint8_t bytes = 0;    // width of an integer, so "%x" of a negative value keeps its size
  bool secret = false;  // printed as "<hidden>"; the value itself is not kept
  union {
    int64_t i;
    uint64_t u;
    double d;
    const void* p;
    const char* s;
    const char16_t* w;
    const GUID* g;
  };
  constexpr LogArg() : i(0) {}
};

// A view of the arguments of one line.
struct LogArgs {
  const LogArg* items = nullptr;
  size_t count = 0;
};

template <class T>
struct SecretArg {
  const T& value;
  bool hidden;
};

// Marks an argument secret (or not, by a flag known only at run time).
template <class T>
constexpr SecretArg<T> Secret(const T& value, bool hidden = true) {
  return {value, hidden};
}

template <class T>
struct IsSecretArg : std::false_type {};
template <class T>
struct IsSecretArg<SecretArg<T>> : std::true_type {};

template <class T>
constexpr LogArg ToLogArg(const T& value) {
  LogArg a;
  if constexpr (IsSecretArg<T>::value) {
    if (!value.hidden) return ToLogArg(value.value);
    a.secret = true;
  } else if constexpr (std::is_same_v<T, bool>) {
    a.kind = ArgKind::Signed;
    a.bytes = 1;
    a.i = value ? 1 : 0;
  } else if constexpr (std::is_enum_v<T>) {
    return ToLogArg(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_integral_v<T>) {
    a.bytes = sizeof(T);
    if constexpr (std::is_signed_v<T>) {
      a.kind = ArgKind::Signed;
      a.i = value;
    } else {
      a.kind = ArgKind::Unsigned;
      a.u = value;
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    a.kind = ArgKind::Real;
    a.d = static_cast<double>(value);
  } else if constexpr (std::is_null_pointer_v<T>) {
    a.kind = ArgKind::Pointer;
    a.p = nullptr;
  } else if constexpr (std::is_array_v<T> || std::is_pointer_v<T>) {
    using Pointee = std::remove_cv_t<std::remove_pointer_t<std::decay_t<T>>>;
    if constexpr (std::is_same_v<Pointee, char>) {
      a.kind = ArgKind::Text;
      a.s = value;
    } else if constexpr (std::is_same_v<Pointee, char16_t>) {
      a.kind = ArgKind::WideText;
      a.w = value;
    } else if constexpr (std::is_function_v<Pointee>) {
      a.kind = ArgKind::Pointer;
      a.p = reinterpret_cast<const void*>(value);
    } else {
      a.kind = ArgKind::Pointer;
      a.p = static_cast<const void*>(value);
    }
  } else if constexpr (std::is_same_v<T, GUID>) {
    a.kind = ArgKind::Guid;
    a.g = &value;
  } else {
    static_assert(!sizeof(T), "this type cannot be traced: pass an integer, real, pointer, text or GUID");
  }
  return a;
}

// The arguments of one line, built on the caller's stack; converts to LogArgs for the
// length of the call it is passed to.
template <size_t N>
struct ArgList {
  std::array<LogArg, N> items;
  operator LogArgs() const { return {items.data(), N}; }
};

template <class... A>
ArgList<sizeof...(A)> Args(const A&... args) {
  return {{ToLogArg(args)...}};
}

}  // namespace morlisk

// A trace module. Every insertion returns the module, so a record is one chain:
//   log->InsertManipulator(2).InsertManipulator(3).InsertNarrow(file).InsertInt32(line)
//      .InsertManipulator(101).InsertNarrow("Engine.X: failed! HRESULT = ").InsertInt32(hr)
//      .InsertManipulator(1);
// A chain belongs to the calling thread; other threads build their own records at once.
class TAV_EXPORT ILogModule {
 public:
  // Writes prefix (applied to id and method), then format applied to args, then suffix.
  virtual void EntryLine(const char* prefix, int id, const char* method, const char* format, morlisk::LogArgs args,
                         const char* suffix, int level, const char* file, int line) = 0;
  // Writes format applied to args.
  virtual void ExitLine(const char* format, morlisk::LogArgs args, int level, const char* file, int line) = 0;
  virtual ILogModule& InsertManipulator(int32_t manipulator) = 0;
  virtual ILogModule& InsertPointer(const void* pointer) = 0;
  virtual ILogModule& InsertUInt32(uint32_t value) = 0;
  // An enumeration or boolean value.
  virtual ILogModule& InsertValue(int32_t value) = 0;
  // A count, index, line, result or engine code.
  virtual ILogModule& InsertInt32(int32_t value) = 0;
  virtual ILogModule& InsertWide(const char16_t* text) = 0;
  virtual ILogModule& InsertNarrow(const char* text) = 0;

 protected:
  ~ILogModule() = default;  // modules belong to the library
};

// The module table. A null entry means tracing is off for that module; a client may clear
// and set an entry at any time.
EXTERN_C TAV_EXPORT std::atomic<ILogModule*> g_RecLogModules[morlisk::kModuleCount];

// Starts the library with its configuration file: an absolute path is used as given, a
// plain name is looked for beside the library, then in the working folder. Calls nest;
// the first one reads the file. Returns 1 when tracing is on, else 0.
EXTERN_C TAV_EXPORT int MorliskInit(const char* configFileName);
// Ends one MorliskInit; the last one clears the table and closes the trace file. Returns 0.
EXTERN_C TAV_EXPORT int MorliskRelease();
// Writes the lines buffered so far to the trace file. Lines are buffered and written at
// the latest 100 ms later; a record of error severity, MorliskRelease, unloading the
// library and the end of the process write them at once.
EXTERN_C TAV_EXPORT void MorliskFlush();

// One load of a module's entry.
inline ILogModule* MorliskModule(int index) {
  return g_RecLogModules[index].load(std::memory_order_acquire);
}

static_assert(std::atomic<ILogModule*>::is_always_lock_free);

// While a CSIDSwitch lives, the engine's current settings collection on the calling thread
// is the one it was given; its destruction restores the one before. Nothing happens when
// the engine library is not loaded.
class TAV_EXPORT CSIDSwitch {
 public:
  explicit CSIDSwitch(int sid);
  ~CSIDSwitch();
  CSIDSwitch(const CSIDSwitch&) = delete;
  CSIDSwitch& operator=(const CSIDSwitch&) = delete;

 private:
  int m_previous = 0;
  bool m_switched = false;
};

// A setting of the engine's current settings collection of the calling thread (the one a
// CSIDSwitch chose, else collection 0), named by its full name. Reads give 0 and writes do
// nothing when the engine library is not loaded or does not know the setting.
class TAV_EXPORT CIntSetting {
 public:
  constexpr explicit CIntSetting(const char* name) : m_name(name) {}
  operator int() const { return Get(); }
  CIntSetting& operator=(int value) {
    Set(value);
    return *this;
  }
  int Get() const;
  void Set(int value) const;

 private:
  const char* const m_name;
};

// A boolean setting of the current collection: stored as 1 for true, 0 for false.
class TAV_EXPORT CBoolSetting {
 public:
  constexpr explicit CBoolSetting(const char* name) : m_value(name) {}
  operator bool() const { return m_value.Get() != 0; }
  CBoolSetting& operator=(bool value) {
    m_value.Set(value ? 1 : 0);
    return *this;
  }

 private:
  CIntSetting m_value;
};
