// A small in-process server written on the raw interfaces: two classes, their class
// objects, and the module lock count behind DllCanUnloadNow.
#include <atomic>
#include <new>

#include "test_server.h"

namespace {

// The class objects are not counted, so holding a factory pointer alone does not keep the module
// loaded; that takes an object or LockServer.
std::atomic<long> g_locks{0};  // live objects and LockServer locks

// Value: aggregatable. Its own IUnknown is the inner one; ITestValue delegates to the
// controlling unknown (the outer object, or the inner IUnknown when not aggregated).
class Value final : public ITestValue {
 public:
  // controlling_ is declared first and so receives the address of inner_ before inner_ is
  // constructed. That is allowed because the address is only stored here and not called through.
  explicit Value(IUnknown* outer) : controlling_(outer ? outer : &inner_), inner_(*this) { ++g_locks; }
  ~Value() { --g_locks; }
  IUnknown* Inner() { return &inner_; }

  // These three only delegate, so a reference taken on ITestValue is counted by whichever object
  // provides the identity.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return controlling_->QueryInterface(riid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return controlling_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return controlling_->Release(); }
  STDMETHODIMP GetValue(LONG* value) override {
    if (!value) return E_POINTER;
    *value = 42;
    return S_OK;
  }

 private:
  struct InnerUnknown : IUnknown {
    explicit InnerUnknown(Value& owner) : owner(owner) {}
    Value& self() { return owner; }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
      if (!ppv) return E_POINTER;
      if (riid == IID_IUnknown) {
        *ppv = static_cast<IUnknown*>(this);
      } else if (riid == IidOf<ITestValue>()) {
        *ppv = static_cast<ITestValue*>(&self());
      } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
      }
      // AddRef goes through the pointer being returned, not through this. For IUnknown it raises
      // the inner count; for ITestValue it passes through Value to the controlling unknown, which
      // may be the outer object.
      static_cast<IUnknown*>(*ppv)->AddRef();
      return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++count; }
    STDMETHODIMP_(ULONG) Release() override {
      const ULONG left = --count;
      // Deleting the Value also destroys this member, so the result is kept in a local and no
      // field is read afterwards.
      if (left == 0) delete &self();
      return left;
    }
    Value& owner;
    // The first reference belongs to Factory::CreateInstance, which gives it up before returning.
    std::atomic<ULONG> count{1};
  };

  // No reference is held on an outer object: it already owns the inner one, and a counted pointer
  // back would keep both alive forever.
  IUnknown* controlling_;
  InnerUnknown inner_;
};

// Plain: refuses aggregation.
class Plain final : public ITestValue {
 public:
  Plain() { ++g_locks; }
  ~Plain() { --g_locks; }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid != IID_IUnknown && riid != IidOf<ITestValue>()) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<ITestValue*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++count_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP GetValue(LONG* value) override {
    if (!value) return E_POINTER;
    *value = 7;
    return S_OK;
  }

 private:
  std::atomic<ULONG> count_{1};
};

// A class object that lives as long as the module; it does not lock the module itself.
template <bool Aggregatable>
class Factory : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // Static objects need no real count, so fixed non-zero results are returned and QueryInterface
  // does not call AddRef.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // With an outer object the caller must ask for IUnknown, since only the inner unknown controls
    // the new object's lifetime. ITestValue would count on the outer object and leave nobody
    // holding the inner one.
    if (outer && (!Aggregatable || riid != IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    IUnknown* object = nullptr;
    if constexpr (Aggregatable) {
      Value* value = new (std::nothrow) Value(outer);
      // The inner unknown is used so that the QueryInterface and Release below act on the new
      // object's own count and not on the outer object's.
      if (value) object = value->Inner();
    } else {
      object = new (std::nothrow) Plain();
    }
    if (!object) return E_OUTOFMEMORY;
    // On success the count goes from 1 to 2 and back to 1, which is the caller's reference. If the
    // interface is refused, the Release takes it to 0 and the object is deleted.
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    g_locks += lock ? 1 : -1;
    return S_OK;
  }
};

Factory<true> g_valueFactory;
Factory<false> g_plainFactory;

}  // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid == CLSID_TestValue) return g_valueFactory.QueryInterface(riid, ppv);
  if (rclsid == CLSID_TestPlain) return g_plainFactory.QueryInterface(riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

// S_OK allows the module to be unloaded, so it is given only when neither objects nor server locks
// remain.
STDAPI DllCanUnloadNow() { return g_locks == 0 ? S_OK : S_FALSE; }
