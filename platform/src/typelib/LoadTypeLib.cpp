// LoadTypeLib, LoadTypeLibEx and LoadRegTypeLib.
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Reader.h"
#include "TypeLib.h"
#include "TypeLibCache.h"
#include "tav/oleauto.h"
#include "tav/win32.h"

using namespace tav::typelib;

namespace {

// 256 MiB, or 268,435,456 bytes; applies to files that are themselves type libraries.
constexpr long kMaxFileSize = 256L << 20;

// Reads at most `limit` bytes. The buffer is sized to the limit first and then cut to what was
// read, so a short file is no error.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& out, size_t limit) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path, "rb"), std::fclose);
  if (!f) return false;
  out.resize(limit);
  out.resize(std::fread(out.data(), 1, limit, f.get()));
  return !std::ferror(f.get());
}

// The bytes of the library in a file: the file itself when it is a type library, else the
// TYPELIB resource 1 of the module it is.
HRESULT ReadLibraryBytes(const char* path, long fileSize, std::vector<uint8_t>& bytes) {
  // Reads just enough for the signature, so a large module is not loaded merely to find out that
  // it is one.
  if (!ReadWholeFile(path, bytes, sizeof kMagic)) return TYPE_E_CANTLOADLIBRARY;
  if (HasTypeLibSignature(bytes.data(), bytes.size())) {
    if (fileSize > kMaxFileSize) return TYPE_E_INVALIDSTATE;
    // One byte more than stat reported: if the file has grown since, the length no longer equals
    // the size in its header and ReadTypeLib rejects it.
    return ReadWholeFile(path, bytes, static_cast<size_t>(fileSize) + 1) ? S_OK : TYPE_E_CANTLOADLIBRARY;
  }
  bytes.clear();
  return tav::ReadModuleResource(path, u"TYPELIB", 1, bytes) ? S_OK : TYPE_E_CANTLOADLIBRARY;
}

}  // namespace

STDAPI LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib) {
  if (pptlib == nullptr) return E_INVALIDARG;
  *pptlib = nullptr;
  if (szFile == nullptr || regkind < REGKIND_DEFAULT || regkind > REGKIND_NONE) return E_INVALIDARG;
  const std::string path = tav::ToUtf8(szFile);
  char resolved[PATH_MAX];
  struct stat st;
  // Resolving links first gives one path, and so one cache key, for the different spellings of a
  // file.
  if (path.empty() || realpath(path.c_str(), resolved) == nullptr || stat(resolved, &st) != 0 || !S_ISREG(st.st_mode))
    return TYPE_E_CANTLOADLIBRARY;
  // Device, inode, size and modification time are part of the key, so a file replaced or rewritten
  // at the same path is read anew.
  const std::string key = std::string(resolved) + '\n' + std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) +
                          ':' + std::to_string(st.st_size) + ':' + std::to_string(st.st_mtim.tv_sec) + '.' +
                          std::to_string(st.st_mtim.tv_nsec);
  TypeLib* lib = TypeLibCache::Find(key);
  if (lib == nullptr) {
    std::vector<uint8_t> bytes;
    HRESULT hr = ReadLibraryBytes(resolved, static_cast<long>(st.st_size), bytes);
    LibData data;
    if (SUCCEEDED(hr)) hr = ReadTypeLib(bytes.data(), bytes.size(), data);
    if (SUCCEEDED(hr)) hr = TypeLib::Create(std::move(data), &lib);
    if (FAILED(hr)) return hr;
    // From here on the library that Add returns is used, not the pointer passed to it.
    lib = TypeLibCache::Add(key, lib);
  }
  if (regkind == REGKIND_REGISTER) {
    const HRESULT hr = RegisterTypeLib(lib, tav::ToUtf16(resolved).c_str(), nullptr);
    if (FAILED(hr)) {
      // Gives back the reference held here; *pptlib is still null.
      lib->Release();
      return hr;
    }
  }
  *pptlib = lib;
  return S_OK;
}

STDAPI LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) { return LoadTypeLibEx(szFile, REGKIND_NONE, pptlib); }

STDAPI LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib) {
  if (pptlib == nullptr) return E_INVALIDARG;
  *pptlib = nullptr;
  BSTR path = nullptr;
  HRESULT hr = QueryPathOfRegTypeLib(rguid, wVerMajor, wVerMinor, lcid, &path);
  if (SUCCEEDED(hr)) hr = LoadTypeLib(path, pptlib);
  // Runs on failure too; SysFreeString accepts null.
  SysFreeString(path);
  return hr;
}
