// The method frame: every traced routine keeps a CFuncTrace on its stack for
// the length of the call. It writes the entry line, the records (errors,
// information, warnings, values) and the exit line through the server's trace
// module, entry 65 of the tracing library's table. The entry is read once at
// entry for the entry and exit lines, and afresh for every record; with tracing
// off each trace point costs one load and one test, inline (the writing itself
// is out of line), and every value is formatted by the tracing library.
//
// A method written with the frame:
//
//   STDMETHODIMP CImageInfo::get_Width(long* pVal) {
//     TAV_TRACE("ImageInfo.get_Width", "Width=0x%x", pVal);
//     if (!pVal) {
//       TAV_INVALID_PARAMETER();
//       TAV_RETURN(E_POINTER);
//     }
//     *pVal = m_info.Width;
//     TAV_VALUE("Width", *pVal);
//     TAV_RETURN(S_OK);
//   }
//
// TAV_RETURN(hr) writes the exit line with the line of the return and returns
// the class's Error(hr), which installs COM error information for a failure.
// Routines without an error setter (constructors, hooks, free functions) end
// with TAV_EXIT(hr) or write their " Return " record with TAV_INFO.
#pragma once

#include <cstdint>
#include <type_traits>

#include "Morlisk.h"
#include "platform.h"

namespace tav::trace {

// The source file's name without folder and extension ("Engine" for
// Engine.cpp), made at compile time so that a trace point passes a static text.
template <size_t N>
struct FileStem {
  char text[N] = {};
  consteval explicit FileStem(const char (&path)[N]) {
    size_t begin = 0, end = N - 1;
    for (size_t i = 0; i + 1 < N; ++i)
      if (path[i] == '/' || path[i] == '\\') begin = i + 1;
    for (size_t i = begin; i + 1 < N; ++i)
      if (path[i] == '.') end = i;
    for (size_t i = begin; i < end; ++i) text[i - begin] = path[i];
  }
};

// Inserts one message part by its type: texts as texts, results, counts and
// other 32-bit signed integers as such, enumerations and booleans as values,
// unsigned integers (element counts) as unsigned, pointers and handles as
// pointers.
template <class T>
void Insert(ILogModule& log, const T& value) {
  using V = std::remove_cv_t<T>;
  if constexpr (std::is_array_v<V>) {
    Insert(log, static_cast<const std::remove_extent_t<V>*>(value));
  } else if constexpr (std::is_same_v<V, const char*> || std::is_same_v<V, char*>) {
    log.InsertNarrow(value);
  } else if constexpr (std::is_same_v<V, const char16_t*> || std::is_same_v<V, char16_t*>) {
    log.InsertWide(value);
  } else if constexpr (std::is_enum_v<V> || std::is_same_v<V, bool> || std::is_same_v<V, VARIANT_BOOL>) {
    log.InsertValue(static_cast<int32_t>(value));
  } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V> && sizeof(V) <= 4) {
    log.InsertInt32(value);
  } else if constexpr (std::is_integral_v<V> && std::is_unsigned_v<V> && sizeof(V) <= 4) {
    log.InsertUInt32(value);
  } else if constexpr (std::is_integral_v<V>) {
    log.InsertPointer(reinterpret_cast<const void*>(static_cast<uintptr_t>(value)));  // handle values
  } else if constexpr (std::is_pointer_v<V> || std::is_null_pointer_v<V>) {
    log.InsertPointer(static_cast<const void*>(value));
  } else {
    static_assert(!sizeof(T),
                  "this type cannot be a record part: pass a text, "
                  "an integer or a pointer");
  }
}

// The traced calls open on the calling thread. The tracing library buffers its
// lines; when the outermost traced call ends, or after a record outside any, they
// go to the file, so that a caller reading the trace after a call finds its lines.
inline thread_local int t_openFrames = 0;

// One record: open, location, severity, the parts in order, close. Kept out of
// line (and cold) so that a trace point compiles to the load and the test alone.
template <class... P>
[[gnu::noinline, gnu::cold]] void Write(ILogModule& log, const char* file, int line, int32_t severity,
                                        const P&... parts) {
  log.InsertManipulator(morlisk::kOpen)
      .InsertManipulator(morlisk::kLocation)
      .InsertNarrow(file)
      .InsertInt32(line)
      .InsertManipulator(severity);
  (Insert(log, parts), ...);
  log.InsertManipulator(morlisk::kClose);
  if (t_openFrames == 0) MorliskFlush();
}

// A record: reads the module now and writes only when it is set.
template <class... P>
[[gnu::always_inline]] inline void Record(const char* file, int line, int32_t severity, const P&... parts) {
  if (ILogModule* log = MorliskModule(morlisk::kModuleTavrelix)) [[unlikely]]
    Write(*log, file, line, severity, parts...);
}

// The entry and exit lines, out of line for the same reason.
template <class... A>
[[gnu::noinline, gnu::cold]] void WriteEntry(ILogModule& log, const char* method, const char* format,
                                             const char* file, int line, const A&... args) {
  ++t_openFrames;
  log.EntryLine("[%i]-> %s( ", 0, method, format, morlisk::Args(args...), " );", morlisk::kMethodLevel, file, line);
}
[[gnu::noinline, gnu::cold]] inline void WriteExit(ILogModule& log, const char* method, HRESULT hr, const char* file,
                                                   int line) {
  log.ExitLine("[%i]<  %s Return 0x%x", morlisk::Args(0, method, hr), morlisk::kMethodLevel, file, line);
}
// The end of a traced call that wrote its entry line.
[[gnu::noinline, gnu::cold]] inline void LeaveFrame() {
  if (t_openFrames > 0) --t_openFrames;
  if (t_openFrames == 0) MorliskFlush();
}

}  // namespace tav::trace

class CFuncTrace {
 public:
  CFuncTrace(const char* method, const char* file, int line) noexcept
      : m_log(MorliskModule(morlisk::kModuleTavrelix)), m_method(method), m_file(file), m_line(line) {}
  [[gnu::always_inline]] ~CFuncTrace() {
    if (m_log) [[unlikely]]
      tav::trace::LeaveFrame();
  }
  CFuncTrace(const CFuncTrace&) = delete;
  CFuncTrace& operator=(const CFuncTrace&) = delete;

  // The entry line, with the method's argument format applied to its arguments.
  template <class... A>
  [[gnu::always_inline]] void Enter(const char* format, const A&... args) const {
    if (m_log) [[unlikely]]
      tav::trace::WriteEntry(*m_log, m_method, format, m_file, m_line, args...);
  }

  // The exit line with the result and the line of the return; only when the
  // module was set at entry. Returns hr.
  [[gnu::always_inline]] HRESULT Exit(HRESULT hr, int line) const {
    if (m_log) [[unlikely]]
      tav::trace::WriteExit(*m_log, m_method, hr, m_file, line);
    return hr;
  }

  // A record that begins with the method name.
  template <class... P>
  [[gnu::always_inline]] void Record(int line, int32_t severity, const P&... parts) const {
    tav::trace::Record(m_file, line, severity, m_method, parts...);
  }
  template <class... P>
  [[gnu::always_inline]] void Error(int line, const P&... parts) const {
    Record(line, morlisk::kError, parts...);
  }

  // The standard texts.
  [[gnu::always_inline]] void InvalidPointer(int line) const { Error(line, ": Invalid input pointer"); }
  [[gnu::always_inline]] void InvalidParameter(int line) const { Error(line, ": invalid parameter!"); }
  [[gnu::always_inline]] void Failed(int line, HRESULT hr) const { Error(line, ": failed! HRESULT = ", hr); }
  [[gnu::always_inline]] void EngineFailed(int line, const char* function, int32_t code) const {
    Error(line, ": function ", function, " has been returned with an error! RECERR=", code);
  }
  // "<method>: <Name = value>".
  template <class V>
  [[gnu::always_inline]] void Value(int line, const char* name, const V& value) const {
    Record(line, morlisk::kValue, ": <", name, " = ", value, ">");
  }

 private:
  ILogModule* const m_log;
  const char* const m_method;
  const char* const m_file;
  const int m_line;
};

// The name of the current source file as trace points give it.
#define TAV_TRACE_FILE                                                         \
  ([]() -> const char* {                                                       \
    static constexpr ::tav::trace::FileStem<sizeof(__FILE__)> kStem{__FILE__}; \
    return kStem.text;                                                         \
  }())

// Opens the frame: TAV_TRACE("Class.Method", "Arg=%i, Out=0x%x", arg, out). A
// routine without arguments passes the empty format "".
#define TAV_TRACE(method, ...)                                  \
  const CFuncTrace _tavTrace(method, TAV_TRACE_FILE, __LINE__); \
  _tavTrace.Enter(__VA_ARGS__)

// Records of the frame (each begins with the method name).
#define TAV_ERROR(...) _tavTrace.Error(__LINE__, __VA_ARGS__)
#define TAV_INFO(...) _tavTrace.Record(__LINE__, morlisk::kInformation, __VA_ARGS__)
#define TAV_WARNING(...) _tavTrace.Record(__LINE__, morlisk::kWarning, __VA_ARGS__)
#define TAV_NOTE(...) _tavTrace.Record(__LINE__, morlisk::kValue, __VA_ARGS__)
#define TAV_INVALID_POINTER() _tavTrace.InvalidPointer(__LINE__)
#define TAV_INVALID_PARAMETER() _tavTrace.InvalidParameter(__LINE__)
#define TAV_FAILED(hr) _tavTrace.Failed(__LINE__, hr)
#define TAV_ENGINE_FAILED(function, code) _tavTrace.EngineFailed(__LINE__, function, code)
#define TAV_VALUE(name, value) _tavTrace.Value(__LINE__, name, value)

// Ends the frame: the exit line, then the class's Error(hr).
#define TAV_RETURN(hr)                \
  do {                                \
    const HRESULT _tavHr = (hr);      \
    _tavTrace.Exit(_tavHr, __LINE__); \
    return this->Error(_tavHr);       \
  } while (0)
// Ends the frame of a routine without an error setter.
#define TAV_EXIT(hr) return _tavTrace.Exit((hr), __LINE__)

// A record outside a frame (DllMain, templates' free routines): severity, then
// the parts.
#define TAV_RECORD(severity, ...) ::tav::trace::Record(TAV_TRACE_FILE, __LINE__, severity, __VA_ARGS__)
