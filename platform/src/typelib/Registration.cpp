// Type-library registration under HKEY_CLASSES_ROOT:
//   TypeLib\{LIBID}\<major>.<minor>         (default) = help string
//                                  \0\win64 (default) = path of the library
//                                  \FLAGS   (default) = library flags
//                                  \HELPDIR (default) = help folder
//   Interface\{IID}   (default) = name; ProxyStubClsid32, ProxyStubClsid; TypeLib = {LIBID},
//                     Version = "<major>.<minor>"   (dual, oleautomation and dispatch interfaces)
// Versions are written in hexadecimal, as the registry has always held them.
#include <cstdio>
#include <string>
#include <vector>

#include "tav/oleauto.h"
#include "tav/registry.h"
#include "tav/typeinfo.h"
#include "tav/win32.h"

namespace {

// The braces that StringFromGUID2 writes are kept, so the text serves both as a key name and as
// the TypeLib value that UnRegisterTypeLib compares with its own.
std::u16string GuidText(REFGUID guid) {
  OLECHAR text[TAV_GUID_STRING_CHARS];
  StringFromGUID2(guid, text, TAV_GUID_STRING_CHARS);
  return text;
}

// Lower-case hexadecimal without leading zeros: version 10.2 becomes "a.2". Registering and
// unregistering both build the key name here, so the format must stay the same for entries already
// stored to be found.
std::u16string VersionText(WORD major, WORD minor) {
  char text[16];
  std::snprintf(text, sizeof text, "%x.%x", major, minor);
  return tav::ToUtf16(text);
}

std::u16string LibKey(REFGUID guid) { return u"TypeLib\\" + GuidText(guid); }

// The view may lack a terminator, so it is copied into a string first; the byte count takes in
// that string's terminator, which REG_SZ data carries. RegSetValueW creates the key when it does
// not exist yet.
bool SetDefault(const std::u16string& key, std::u16string_view value) {
  const std::u16string text(value);
  return RegSetValueW(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, text.c_str(),
                      static_cast<DWORD>((text.size() + 1) * sizeof(OLECHAR))) == ERROR_SUCCESS;
}

bool SetNamed(const std::u16string& key, const char16_t* name, std::u16string_view value) {
  HKEY hkey = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &hkey, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const std::u16string text(value);
  const bool ok = RegSetValueExW(hkey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * sizeof(OLECHAR))) == ERROR_SUCCESS;
  RegCloseKey(hkey);
  return ok;
}

// Reads in two calls: the first asks for the size in bytes, the second fetches the text. out is
// changed on success alone, so a caller's string survives a missing key or a value that is not
// REG_SZ.
bool GetText(HKEY root, const std::u16string& key, const char16_t* name, std::u16string& out) {
  DWORD bytes = 0;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) return false;
  // One unit more than reported: "ab" is stored as 6 bytes, so 6 / 2 + 1 = 4 units are reserved.
  std::u16string text(bytes / sizeof(OLECHAR) + 1, u'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(OLECHAR));
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) != ERROR_SUCCESS)
    return false;
  // Cuts off the terminator and the spare unit; they would otherwise count in size() and make the
  // comparisons in UnRegisterTypeLib fail.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  out = text;
  return true;
}

// Collects the names before returning, so a caller can delete subkeys while it walks the list
// without shifting the indexes of the enumeration. A key that cannot be opened gives an empty
// list.
std::vector<std::u16string> SubKeys(HKEY root, const std::u16string& key) {
  std::vector<std::u16string> names;
  HKEY hkey = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    OLECHAR name[256];
    // The call replaces length with the count it wrote, so it is set back to the full buffer for
    // each name; 256 leaves room for the longest key name, 255 characters, and the terminator.
    DWORD length = 256;
    if (RegEnumKeyExW(hkey, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  RegCloseKey(hkey);
  return names;
}

bool ParseVersion(const std::u16string& text, unsigned& major, unsigned& minor) {
  const std::string narrow = tav::ToUtf8(text);
  char tail = 0;
  // The %c catches leftovers: "1.a" gives two conversions and is accepted, while "1.2x" gives
  // three and "1" gives one, and both are refused.
  return std::sscanf(narrow.c_str(), "%x.%x%c", &major, &minor, &tail) == 2 && major <= 0xFFFF && minor <= 0xFFFF;
}

// The interfaces a type library registers: dual, oleautomation and dispatch interfaces.
bool IsRegisteredInterface(const TYPEATTR& attr) {
  return attr.typekind == TKIND_DISPATCH ||
         (attr.typekind == TKIND_INTERFACE && (attr.wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION)));
}

HRESULT RegisterInterface(ITypeInfo* info, const TYPEATTR& attr, const std::u16string& libid,
                          const std::u16string& version) {
  BSTR name = nullptr;
  info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
  const std::u16string key = u"Interface\\" + GuidText(attr.guid);
  // Either flag picks the automation proxy, even for a TKIND_DISPATCH type; a dispinterface with
  // neither gets the IDispatch proxy.
  const bool automation = attr.wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION);
  const std::u16string proxy = GuidText(automation ? CLSID_PSOAInterface : CLSID_PSDispatch);
  // The TypeLib and Version values link the interface back to its library, and UnRegisterTypeLib
  // needs both to recognise the entry. A missing name is stored as empty text.
  const bool ok = SetDefault(key, name == nullptr ? u"" : name) && SetDefault(key + u"\\ProxyStubClsid32", proxy) &&
                  SetDefault(key + u"\\ProxyStubClsid", proxy) && SetDefault(key + u"\\TypeLib", libid) &&
                  SetNamed(key + u"\\TypeLib", u"Version", version);
  SysFreeString(name);
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

}  // namespace

STDAPI QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid, BSTR* lpbstrPathName) {
  if (lpbstrPathName == nullptr) return E_INVALIDARG;
  *lpbstrPathName = nullptr;
  const std::u16string base = LibKey(guid);
  // The same major version, the highest minor version not below the one asked for.
  std::u16string best;
  unsigned bestMinor = 0;
  for (const std::u16string& name : SubKeys(HKEY_CLASSES_ROOT, base)) {
    unsigned major = 0, minor = 0;
    // best.empty() lets in a first match whose minor version is 0, which is not above the initial
    // bestMinor. Asked for 1.3 with "1.2", "1.4" and "1.a" present, the loop ends on "1.a", minor
    // version 10.
    if (ParseVersion(name, major, minor) && major == wMaj && minor >= wMin && (best.empty() || minor > bestMinor)) {
      best = name;
      bestMinor = minor;
    }
  }
  if (best.empty()) return TYPE_E_LIBNOTREGISTERED;
  char language[16], primary[16];
  // From the most to the least specific: locale 0x0409 tries "409", then its primary language "9"
  // (0x409 & 0x3FF), then "0", the neutral entry that RegisterTypeLib writes.
  std::snprintf(language, sizeof language, "%x", static_cast<unsigned>(LANGIDFROMLCID(lcid)));
  std::snprintf(primary, sizeof primary, "%x", static_cast<unsigned>(LANGIDFROMLCID(lcid) & 0x3FF));
  for (const char* locale : {static_cast<const char*>(language), static_cast<const char*>(primary), "0"}) {
    std::u16string path;
    if (GetText(HKEY_CLASSES_ROOT, base + u"\\" + best + u"\\" + tav::ToUtf16(locale) + u"\\win64", nullptr, path)) {
      *lpbstrPathName = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
      return *lpbstrPathName == nullptr ? E_OUTOFMEMORY : S_OK;
    }
  }
  return TYPE_E_LIBNOTREGISTERED;
}

STDAPI RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
  if (ptlib == nullptr || szFullPath == nullptr) return E_INVALIDARG;
  TLIBATTR* attr = nullptr;
  HRESULT hr = ptlib->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  const std::u16string libid = GuidText(attr->guid);
  const std::u16string version = VersionText(attr->wMajorVerNum, attr->wMinorVerNum);
  const std::u16string key = u"TypeLib\\" + libid + u"\\" + version;
  const WORD flags = attr->wLibFlags;
  ptlib->ReleaseTLibAttr(attr);

  BSTR name = nullptr, doc = nullptr;
  ptlib->GetDocumentation(-1, &name, &doc, nullptr, nullptr);
  const std::u16string help = doc != nullptr ? doc : name != nullptr ? name : u"";
  SysFreeString(name);
  SysFreeString(doc);
  std::u16string helpDir = szHelpDir != nullptr ? szHelpDir : szFullPath;
  // "/opt/a/b.tlb" gives "/opt/a"; a path with no slash gives an empty folder.
  if (szHelpDir == nullptr) helpDir.resize(helpDir.find_last_of(u'/') == std::u16string::npos ? 0 : helpDir.find_last_of(u'/'));
  if (!SetDefault(key, help) || !SetDefault(key + u"\\0\\win64", szFullPath) ||
      !SetDefault(key + u"\\FLAGS", tav::ToUtf16(std::to_string(flags))) || !SetDefault(key + u"\\HELPDIR", helpDir))
    return TYPE_E_REGISTRYACCESS;

  // A type that cannot be loaded is skipped, while a failed registry write puts its code in hr and
  // ends the loop.
  for (UINT i = 0; SUCCEEDED(hr) && i < ptlib->GetTypeInfoCount(); ++i) {
    ITypeInfo* info = nullptr;
    if (FAILED(ptlib->GetTypeInfo(i, &info))) continue;
    TYPEATTR* ta = nullptr;
    if (SUCCEEDED(info->GetTypeAttr(&ta))) {
      if (IsRegisteredInterface(*ta)) hr = RegisterInterface(info, *ta, libid, version);
      info->ReleaseTypeAttr(ta);
    }
    info->Release();
  }
  return hr;
}

// The locale and the system kind take no part: the whole version key goes, with every locale below
// it.
STDAPI UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID, SYSKIND) {
  const std::u16string libid = GuidText(libID);
  const std::u16string version = VersionText(wVerMajor, wVerMinor);
  const std::u16string base = u"TypeLib\\" + libid;
  HKEY hkey = nullptr;
  // Opening the key proves that the version is registered before an interface entry is removed.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (base + u"\\" + version).c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS)
    return TYPE_E_REGISTRYACCESS;
  RegCloseKey(hkey);
  // The interfaces registered for this library and version.
  for (const std::u16string& iid : SubKeys(HKEY_CLASSES_ROOT, u"Interface")) {
    const std::u16string key = u"Interface\\" + iid;
    std::u16string owner, ownerVersion;
    // Both must match, so an interface since registered by another library or version keeps its
    // entry.
    if (GetText(HKEY_CLASSES_ROOT, key + u"\\TypeLib", nullptr, owner) && owner == libid &&
        GetText(HKEY_CLASSES_ROOT, key + u"\\TypeLib", u"Version", ownerVersion) && ownerVersion == version)
      RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  }
  if (RegDeleteTreeW(HKEY_CLASSES_ROOT, (base + u"\\" + version).c_str()) != ERROR_SUCCESS)
    return TYPE_E_REGISTRYACCESS;
  // The library's own key goes once no version is left below it.
  if (SubKeys(HKEY_CLASSES_ROOT, base).empty()) RegDeleteKeyW(HKEY_CLASSES_ROOT, base.c_str());
  return S_OK;
}
