// The engine's result texts: symbolic names and user-interface texts of its codes.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "Quenbase.h"

namespace quenbase {
namespace {

struct ErrorEntry {
  RECERR code;
  const char* name;
  const char* text;
};

#define QUENBASE_ERROR_ENTRY(name, value, text) {name, #name, text},
constexpr ErrorEntry kErrors[] = {QUENBASE_ERROR_CODES(QUENBASE_ERROR_ENTRY)};
#undef QUENBASE_ERROR_ENTRY

// Null means the code is not in the list; if two entries shared a value, the earlier one would
// win.
const ErrorEntry* FindError(RECERR code) {
  const ErrorEntry* entry =
      std::find_if(std::begin(kErrors), std::end(kErrors), [code](const ErrorEntry& e) { return e.code == code; });
  return entry == std::end(kErrors) ? nullptr : entry;
}

}  // namespace
}  // namespace quenbase

RECERR kRecGetErrorInfo(RECERR code, LPCSTR* name) {
  using namespace quenbase;
  if (!name) return API_PARAMETER_ERR;
  const ErrorEntry* entry = FindError(code);
  *name = entry ? entry->name : nullptr;
  return entry ? REC_OK : API_PARAMETER_ERR;
}

// size works both ways: it brings the buffer's capacity and takes back the bytes the whole text
// needs with its terminator, even when the call fails. A text of 10 characters with a capacity of
// 5 gives 4 characters and a terminator, sets size to 11 and returns API_BUFFERSIZE_ERR.
RECERR kRecGetErrorUITextA(RECERR code, int /*uiLanguage*/, int /*reserved*/, LPSTR buffer, int* size) {
  using namespace quenbase;
  if (!size) return API_PARAMETER_ERR;
  const ErrorEntry* entry = FindError(code);
  const char* text = entry ? entry->text : "";
  size_t length = std::strlen(text);
  int capacity = *size;
  *size = static_cast<int>(length + 1);
  if (!buffer || capacity <= 0) return API_PARAMETER_ERR;
  // The capacity is at least 1 here, so the subtraction cannot wrap around.
  size_t copied = std::min(length, static_cast<size_t>(capacity) - 1);
  std::memcpy(buffer, text, copied);
  buffer[copied] = '\0';
  // An unknown code is refused only after the buffer holds an empty string.
  if (!entry) return API_PARAMETER_ERR;
  return copied == length ? REC_OK : API_BUFFERSIZE_ERR;
}
