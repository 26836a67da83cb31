// A library in the hub's place whose steps fail on request, so that a test can watch the
// engine unwind: it lists the parameters added to it, counts its Uninit calls and its live
// objects. It offers no event manager and no component service.
#include <atomic>
#include <string>

#include "Duskmere.h"

namespace {

std::string g_failAt;  // "Create", "Init", "GetParams" or the name of a parameter
std::string g_added;   // the names added, each followed by ','
int g_uninits = 0;
// StubHubReset leaves this count alone, so an object leaked in one case still shows in the next.
std::atomic<int> g_live{0};
constexpr HRESULT kStubFailure = static_cast<HRESULT>(0x80040A01u);

// Reference-counted base of the stub's objects. Construction and destruction move g_live, so the
// count falls back only when the last reference is released.
template <class I>
class Object : public I {
 public:
  Object() { ++g_live; }
  virtual ~Object() { --g_live; }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = riid == IID_IUnknown || riid == IidOf<I>() ? static_cast<I*>(this) : nullptr;
    // An unsupported interface leaves *ppv null and takes no reference; on success the caller gets
    // a reference of its own.
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is kept in a local because m_refs is gone after delete this.
    const ULONG left = --m_refs;
    if (!left) delete this;
    return left;
  }

 private:
  // An object starts with its creator's reference, which the code that called new must release
  // after handing the object on.
  std::atomic<ULONG> m_refs{1};
};

class Params final : public Object<DM::IParams> {
 public:
  STDMETHODIMP AddParam(const char* name, IUnknown*) override { return Add(name); }
  STDMETHODIMP AddParam(const char* name, const OLECHAR*) override { return Add(name); }
  STDMETHODIMP AddParam(const char* name, HWND) override { return Add(name); }
  STDMETHODIMP AddParam(const char* name, LONG) override { return Add(name); }
  STDMETHODIMP AddParam(const char* name, bool) override { return Add(name); }
  STDMETHODIMP SetParam(const char*, IUnknown*) override { return E_NOTIMPL; }
  STDMETHODIMP SetParam(const char*, const OLECHAR*) override { return E_NOTIMPL; }
  STDMETHODIMP SetParam(const char*, HWND) override { return E_NOTIMPL; }
  STDMETHODIMP SetParam(const char*, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetParam(const char*, IUnknown**) override { return E_NOTIMPL; }
  STDMETHODIMP GetParam(const char*, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP GetParam(const char*, HWND*) override { return E_NOTIMPL; }
  STDMETHODIMP GetParam(const char*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetBool(const char*, bool*) override { return E_NOTIMPL; }
  STDMETHODIMP GetValue(const char*, DM::IP<DM::ICVVar>*) override { return E_NOTIMPL; }
  STDMETHODIMP SetValue(const char*, DM::ICVVar*) override { return E_NOTIMPL; }
  STDMETHODIMP AddValue(const char*, DM::ICVVar*, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveParam(const char*) override { return E_NOTIMPL; }
  STDMETHODIMP GetParamCount(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetParamName(LONG, const char**) override { return E_NOTIMPL; }
  STDMETHODIMP GetParamMap(DM::IP<DM::ICVC_Map>*) override { return E_NOTIMPL; }
  STDMETHODIMP SetParamFlags(const char*, LONG, LONG) override { return E_NOTIMPL; }

 private:
  // The AddParam overloads all end here and their values are dropped. The failure test comes
  // before the append, so the failing name is not listed: with "uilang" the list stops at
  // "cwfpf,uappname,uappver,". The name must not be null, as it is compared and copied as a C
  // string.
  static HRESULT Add(const char* name) {
    if (g_failAt == name) return kStubFailure;
    g_added += std::string(name) + ',';
    return S_OK;
  }
};

class Hub final : public Object<DM::IDuskmere> {
 public:
  STDMETHODIMP Init(const OLECHAR*) override { return g_failAt == "Init" ? kStubFailure : S_OK; }
  STDMETHODIMP Uninit() override {
    ++g_uninits;
    return S_OK;
  }
  STDMETHODIMP GetEventManager(DM::IP<DM::IDMEventManager>*) override { return E_NOTIMPL; }
  STDMETHODIMP GetDLMManager(DM::IP<DM::IDMDLMManager>*) override { return E_NOTIMPL; }
  STDMETHODIMP GetParams(DM::IP<DM::IParams>* params) override {
    if (!params) return E_POINTER;
    if (g_failAt == "GetParams") return kStubFailure;
    // The set is made on the first successful call and later calls get the same one. The Release
    // drops the creator's reference, so m_params keeps the set alive as long as the hub.
    if (!m_params) {
      Params* made = new Params;
      m_params = DM::IP<DM::IParams>(made);
      made->Release();
    }
    *params = m_params;
    return S_OK;
  }

 private:
  DM::IP<DM::IParams> m_params;
};

}  // namespace

// Returns the hub itself, with no class factory between, and ignores the class id. "Create" fails
// before the new, so no object is counted.
STDAPI TAV_EXPORT DllGetClassObject(REFCLSID, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (g_failAt == "Create") return kStubFailure;
  Hub* hub = new Hub;
  const HRESULT hr = hub->QueryInterface(riid, ppv);
  // On success the count goes 1, 2, 1 and the caller holds the last reference; if QueryInterface
  // fails it goes 1, 0 and the hub is deleted.
  hub->Release();
  return hr;
}

// The test's controls.
EXTERN_C TAV_EXPORT void StubHubReset(const char* failAt) {
  g_failAt = failAt;
  g_added.clear();
  g_uninits = 0;
}
// The pointer leads into g_added's own buffer, so read it before the next reset or AddParam
// changes the string.
EXTERN_C TAV_EXPORT const char* StubHubAdded() { return g_added.c_str(); }
EXTERN_C TAV_EXPORT int StubHubUninits() { return g_uninits; }
EXTERN_C TAV_EXPORT int StubHubLive() { return g_live; }
