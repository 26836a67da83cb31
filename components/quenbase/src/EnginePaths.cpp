// The engine's folders: its library's, its data folder and its temporary folder.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "Quenbase.h"
#include "languages/SessionValues.h"
#include "tav/win32.h"

namespace quenbase {
namespace {

// The folder of this library, ending in '/'; empty when it cannot be found.
std::string LibraryFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<const void*>(&kRecGetDllPathW), &info) == 0 || !info.dli_fname) return {};
  char* real = ::realpath(info.dli_fname, nullptr);
  if (!real) return {};
  std::string folder(real);
  std::free(real);
  return folder.substr(0, folder.rfind('/') + 1);
}

// Copies the library's folder followed by subfolder into path, as CopyWide.
RECERR CopyLibraryPath(const char* subfolder, LPWSTR path, int size) {
  if (!path || size <= 0) return API_PARAMETER_ERR;
  std::string folder = LibraryFolder();
  if (folder.empty()) {
    path[0] = u'\0';
    return API_MODULEMISSING_ERR;
  }
  return CopyWide(tav::ToUtf16(folder + subfolder), path, size);
}

}  // namespace
}  // namespace quenbase

RECERR kRecGetDataPathW(LPWSTR path, int size) { return quenbase::CopyLibraryPath("quenbase/", path, size); }

RECERR kRecGetTmpPathW(LPWSTR path, int size) {
  using namespace quenbase;
  if (!path || size <= 0) return API_PARAMETER_ERR;
  std::u16string folder(GetTempPathW(0, nullptr), u'\0');
  DWORD length = folder.empty() ? 0 : GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  if (length == 0 || length >= folder.size()) {
    path[0] = u'\0';
    return API_MODULEMISSING_ERR;
  }
  folder.resize(length);
  return CopyWide(folder, path, size);
}

RECERR kRecGetDllPathW(LPWSTR path, int size) { return quenbase::CopyLibraryPath("", path, size); }
