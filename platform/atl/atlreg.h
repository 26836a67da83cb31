// The registrar: applies a registry script (atlregscript.h) to the registry, or removes
// what it wrote. The whole script is parsed before any key is touched, so a malformed
// script writes nothing.
//
// Registration walks the keys in script order: a Delete key is deleted (with its
// subtree); a ForceRemove key is deleted, then written anew; other keys are opened or
// created. Default and named values are set, then the subkeys are written.
// Unregistration removes what registration wrote, walking the keys in reverse order
// (later keys may sit inside earlier ones): a ForceRemove key goes with its
// subtree; a NoRemove key stays (its subkeys are still walked); a plain key is removed
// after its subkeys when no subkeys of other writers are left in it; Delete keys are
// skipped. Keys that are not there are not an error.
#pragma once

#include "atl/atlregscript.h"

ATL_BEGIN_NAMESPACE

// The replacement list that a module fills before a script is applied.
struct IRegistrarBase {
  virtual HRESULT STDMETHODCALLTYPE AddReplacement(LPCOLESTR key, LPCOLESTR item) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearReplacements() = 0;

 protected:
  ~IRegistrarBase() = default;
};

// One replacement of a module's table of replacements; the table ends with a null key.
struct _ATL_REGMAP_ENTRY {
  LPCOLESTR szKey;
  LPCOLESTR szData;
};

class CRegObject : public IRegistrarBase {
 public:
  CRegObject() = default;
  virtual ~CRegObject() = default;

  HRESULT STDMETHODCALLTYPE AddReplacement(LPCOLESTR key, LPCOLESTR item) override {
    if (!key || !item) return E_INVALIDARG;
    for (auto& entry : m_replacements) {
      if (_AtlRegEqualNoCase(entry.first, key)) {
        entry.second = item;
        return S_OK;
      }
    }
    m_replacements.emplace_back(key, item);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ClearReplacements() override {
    m_replacements.clear();
    return S_OK;
  }

  HRESULT StringRegister(LPCOLESTR script) { return Apply(script, true); }
  HRESULT StringUnregister(LPCOLESTR script) { return Apply(script, false); }
  // The script resource nID of type szType (UTF-8 text) of module hInst.
  HRESULT ResourceRegister(HINSTANCE hInst, UINT nID, LPCOLESTR szType) { return ApplyResource(hInst, nID, szType, true); }
  HRESULT ResourceUnregister(HINSTANCE hInst, UINT nID, LPCOLESTR szType) {
    return ApplyResource(hInst, nID, szType, false);
  }

 private:
  HRESULT Apply(LPCOLESTR script, bool bRegister) {
    if (!script) return E_INVALIDARG;
    std::vector<CRegScriptRoot> roots;
    HRESULT hr = CRegScriptParser(script, m_replacements).Parse(roots);
    if (FAILED(hr)) return hr;
    // The whole script is one batch: the registry file is written once, at its end.
    tav::BeginRegistryBatch();
    hr = bRegister ? RegisterRoots(roots) : UnregisterRoots(roots);
    const LONG written = tav::EndRegistryBatch();
    if (SUCCEEDED(hr) && written != ERROR_SUCCESS) hr = FromWin32(written);
    return hr;
  }
  HRESULT RegisterRoots(const std::vector<CRegScriptRoot>& roots) {
    HRESULT hr = S_OK;
    for (const CRegScriptRoot& root : roots)
      for (const CRegScriptKey& key : root.keys)
        if (FAILED(hr = RegisterKey(root.hkey, key))) return hr;
    return S_OK;
  }
  HRESULT UnregisterRoots(const std::vector<CRegScriptRoot>& roots) {
    HRESULT hr = S_OK;
    for (auto root = roots.rbegin(); root != roots.rend(); ++root)
      for (auto key = root->keys.rbegin(); key != root->keys.rend(); ++key)
        if (FAILED(hr = UnregisterKey(root->hkey, *key))) return hr;
    return S_OK;
  }

  HRESULT ApplyResource(HINSTANCE hInst, UINT nID, LPCOLESTR szType, bool bRegister) {
    std::u16string script;
    HRESULT hr = LoadScript(hInst, nID, szType, script);
    if (FAILED(hr)) return hr;
    return Apply(script.c_str(), bRegister);
  }
  static HRESULT LastError() {
    DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
  }
  static HRESULT LoadScript(HINSTANCE hInst, UINT nID, LPCOLESTR szType, std::u16string& script) {
    HRSRC hrsrc = FindResourceW(hInst, MAKEINTRESOURCEW(nID), szType);
    if (!hrsrc) return LastError();
    HGLOBAL hglobal = LoadResource(hInst, hrsrc);
    const char* text = hglobal ? static_cast<const char*>(LockResource(hglobal)) : nullptr;
    const DWORD size = SizeofResource(hInst, hrsrc);
    if (!text) return LastError();
    if (size == 0) return S_OK;
    if (size > 0x7FFFFFFFu) return E_OUTOFMEMORY;
    int n = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0);
    if (n <= 0) return LastError();
    script.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), script.data(), n);
    return S_OK;
  }

  static HRESULT FromWin32(LONG error) { return HRESULT_FROM_WIN32(static_cast<DWORD>(error)); }
  static bool IsMissing(LONG error) {
    return error == static_cast<LONG>(ERROR_FILE_NOT_FOUND) || error == static_cast<LONG>(ERROR_PATH_NOT_FOUND);
  }
  static HRESULT DeleteTree(HKEY parent, const std::u16string& name) {
    // RegDeleteTreeW with a subkey name removes that key as well.
    LONG error = RegDeleteTreeW(parent, name.c_str());
    return (error == ERROR_SUCCESS || IsMissing(error)) ? S_OK : FromWin32(error);
  }
  static HRESULT SetValue(HKEY hkey, const CRegScriptValue& value) {
    LONG error = RegSetValueExW(hkey, value.name.empty() ? nullptr : value.name.c_str(), 0, value.type,
                                value.data.data(), static_cast<DWORD>(value.data.size()));
    return FromWin32(error);
  }

  static HRESULT RegisterKey(HKEY parent, const CRegScriptKey& key) {
    if (key.mode == CRegScriptKey::kDelete) return DeleteTree(parent, key.name);
    if (key.mode == CRegScriptKey::kForceRemove) {
      HRESULT hr = DeleteTree(parent, key.name);
      if (FAILED(hr)) return hr;
    }
    HKEY hkey = nullptr;
    LONG error = RegCreateKeyExW(parent, key.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                 nullptr, &hkey, nullptr);
    if (error != ERROR_SUCCESS) return FromWin32(error);
    HRESULT hr = key.hasDefault ? SetValue(hkey, key.defaultValue) : S_OK;
    for (size_t i = 0; SUCCEEDED(hr) && i < key.values.size(); ++i) hr = SetValue(hkey, key.values[i]);
    for (size_t i = 0; SUCCEEDED(hr) && i < key.subkeys.size(); ++i) hr = RegisterKey(hkey, key.subkeys[i]);
    RegCloseKey(hkey);
    return hr;
  }

  static HRESULT UnregisterKey(HKEY parent, const CRegScriptKey& key) {
    if (key.mode == CRegScriptKey::kDelete) return S_OK;
    if (key.mode == CRegScriptKey::kForceRemove) return DeleteTree(parent, key.name);
    HKEY hkey = nullptr;
    LONG error = RegOpenKeyExW(parent, key.name.c_str(), 0, KEY_ALL_ACCESS, &hkey);
    if (IsMissing(error)) return S_OK;
    if (error != ERROR_SUCCESS) return FromWin32(error);
    HRESULT hr = S_OK;
    for (auto subkey = key.subkeys.rbegin(); SUCCEEDED(hr) && subkey != key.subkeys.rend(); ++subkey)
      hr = UnregisterKey(hkey, *subkey);
    DWORD subkeys = 0;
    if (SUCCEEDED(hr) && key.mode == CRegScriptKey::kPlain) {
      error = RegQueryInfoKeyW(hkey, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
      if (error != ERROR_SUCCESS) hr = FromWin32(error);
    }
    RegCloseKey(hkey);
    if (FAILED(hr) || key.mode != CRegScriptKey::kPlain || subkeys != 0) return hr;
    error = RegDeleteKeyW(parent, key.name.c_str());
    return (error == ERROR_SUCCESS || IsMissing(error)) ? S_OK : FromWin32(error);
  }

  CRegReplacements m_replacements;
};

ATL_END_NAMESPACE
