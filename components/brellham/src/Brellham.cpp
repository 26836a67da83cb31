// The settings extension: one process-wide store, selected by Initialize.
#include "Brellham.h"

#include <cstdlib>
#include <mutex>

#include "TextStore.h"

namespace brellham {
namespace {

struct Store {
  std::mutex lock;
  TextStore file;
};

Store& TheStore() {
  static Store store;
  return store;
}

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config; empty when neither is known.
std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config";
  return {};
}

// A company or product name as one folder name: separators become '_', a leading '.'
// is prefixed with '_' (so "." and ".." name no other folder), an empty name is "default".
// False for a name with no exact UTF-8 form (a lone surrogate), as for any other path.
bool FolderName(const OLECHAR* name, std::string& text) {
  const std::u16string_view wide = name ? std::u16string_view(name) : std::u16string_view();
  if (wide.empty()) {
    text = "default";
    return true;
  }
  const int length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return false;
  text.resize(static_cast<size_t>(size));
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, text.data(), size, nullptr, nullptr);
  for (char& c : text)
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  if (text[0] == '.') text.insert(text.begin(), '_');
  return true;
}

bool ValidKey(const char* key) {
  if (!key || !*key) return false;
  for (const char* c = key; *c; ++c)
    if (*c == '=' || *c == '\n' || *c == '\r') return false;
  return key[0] != '#';
}

HRESULT CheckCall(int scope, const char* key) {
  if (scope != CBrellham::kUserScope || !ValidKey(key)) return E_INVALIDARG;
  return S_OK;
}

}  // namespace
}  // namespace brellham

HRESULT CBrellham::Initialize(const OLECHAR* company, const OLECHAR* product) {
  using namespace brellham;
  std::string folder = ConfigFolder();
  if (folder.empty()) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  std::string companyFolder, productFolder;
  if (!FolderName(company, companyFolder) || !FolderName(product, productFolder))
    return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
  std::string path = folder + '/' + companyFolder + '/' + productFolder + "/brellham.ini";
  Store& store = TheStore();
  std::lock_guard guard(store.lock);
  return store.file.Open(std::move(path));
}

HRESULT CBrellham::Set(int scope, const char* key, const VARIANT& value) {
  using namespace brellham;
  HRESULT hr = CheckCall(scope, key);
  if (FAILED(hr)) return hr;
  VARIANT text;
  VariantInit(&text);
  hr = VariantChangeType(&text, &value, 0, VT_BSTR);
  if (FAILED(hr)) return hr;
  std::string utf8 = tav::ToUtf8(std::u16string_view(text.bstrVal, SysStringLen(text.bstrVal)));
  VariantClear(&text);

  Store& store = TheStore();
  std::lock_guard guard(store.lock);
  if (!store.file.IsOpen()) return E_UNEXPECTED;
  return store.file.Set(key, std::move(utf8));
}

HRESULT CBrellham::Get(int scope, const char* key, bool mustExist, VARIANT* value) {
  using namespace brellham;
  if (!value) return E_POINTER;
  VariantClear(value);
  HRESULT hr = CheckCall(scope, key);
  if (FAILED(hr)) return hr;

  std::optional<std::string> text;
  {
    Store& store = TheStore();
    std::lock_guard guard(store.lock);
    if (!store.file.IsOpen()) return E_UNEXPECTED;
    text = store.file.Get(key);
  }
  if (!text) return mustExist ? HRESULT_FROM_WIN32(ERROR_NOT_FOUND) : S_FALSE;
  std::u16string wide = tav::ToUtf16(*text);
  BSTR bstr = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!bstr) return E_OUTOFMEMORY;
  value->vt = VT_BSTR;
  value->bstrVal = bstr;
  return S_OK;
}

std::string CBrellham::StorePath() {
  brellham::Store& store = brellham::TheStore();
  std::lock_guard guard(store.lock);
  return store.file.Path();
}
