// _wsplitpath_s over POSIX paths: there are no drives, so the drive part is always empty.
#include <cerrno>

#include "tav/win32.h"

namespace {

// Cuts a path in two places, after its last slash and at the last dot of the name that follows,
// and copies the pieces to the caller's buffers. Arguments and sizes are checked for all four
// parts before anything is copied, so a failure leaves empty strings instead of half a result.
struct Part {
  char16_t* buffer;
  size_t size;
};

// A part is either wanted (buffer and size) or skipped (null and 0); a mix of the two makes the
// call fail.
bool Valid(const Part& part) { return (part.buffer == nullptr) == (part.size == 0); }

void Clear(const Part& part) {
  if (part.buffer != nullptr) part.buffer[0] = 0;
}

}  // namespace

EXTERN_C errno_t _wsplitpath_s(const char16_t* path, char16_t* drive, size_t driveNumberOfElements, char16_t* dir,
                               size_t dirNumberOfElements, char16_t* fname, size_t nameNumberOfElements,
                               char16_t* ext, size_t extNumberOfElements) {
  const Part parts[4] = {{drive, driveNumberOfElements},
                         {dir, dirNumberOfElements},
                         {fname, nameNumberOfElements},
                         {ext, extNumberOfElements}};
  bool valid = path != nullptr;
  for (const Part& part : parts) valid = valid && Valid(part);
  if (!valid) {
    for (const Part& part : parts) Clear(part);
    errno = EINVAL;
    return EINVAL;
  }
  const std::u16string_view text(path);
  const size_t slash = text.rfind(u'/');
  const size_t nameStart = slash == std::u16string_view::npos ? 0 : slash + 1;
  size_t dot = text.rfind(u'.');
  // A dot before the name belongs to a folder: in "/a.b/c" the name starts at 5 and the dot is at
  // 2, so the extension is empty.
  if (dot == std::u16string_view::npos || dot < nameStart) dot = text.size();
  const std::u16string_view pieces[4] = {std::u16string_view(), text.substr(0, nameStart),
                                         text.substr(nameStart, dot - nameStart), text.substr(dot)};
  for (int i = 0; i < 4; ++i) {
    // >= keeps room for the NUL: a piece of 3 units needs a size of 4.
    if (parts[i].buffer != nullptr && pieces[i].size() >= parts[i].size) {
      for (const Part& part : parts) Clear(part);
      errno = ERANGE;
      return ERANGE;
    }
  }
  for (int i = 0; i < 4; ++i) {
    if (parts[i].buffer == nullptr) continue;
    pieces[i].copy(parts[i].buffer, pieces[i].size());
    parts[i].buffer[pieces[i].size()] = 0;
  }
  return 0;
}
