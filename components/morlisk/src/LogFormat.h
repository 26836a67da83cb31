// Text formatting of trace lines: printf-style formats applied to typed arguments, and the
// value texts that records use.
#pragma once

#include <string>

#include "Morlisk.h"

namespace morlisk {

inline constexpr const char* kHiddenText = "<hidden>";

// Appends format with each conversion replaced by the next argument, printed by the
// argument's real type (a pointer in full, a text as text, an integer as an integer);
// the conversion's flags, width and precision apply where they fit the type.
void AppendFormatted(std::string& out, const char* format, LogArgs args);

// Appends a UTF-16 text as UTF-8 ("(null)" for a null text; lone surrogates as U+FFFD).
void AppendUtf8(std::string& out, const char16_t* text);

// Appends a pointer as "0x" and its full hexadecimal value.
void AppendPointer(std::string& out, const void* pointer);

// Per-thread texts kept for their capacity: the text of an entry or exit line, and the
// whole line written.
enum class ThreadTextSlot { Line, Output };
// The calling thread's text of that slot, emptied; `spare` once the thread's objects are
// destroyed (libraries tracing at process exit).
std::string& ThreadText(ThreadTextSlot slot, std::string& spare);

}  // namespace morlisk
