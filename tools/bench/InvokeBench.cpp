// The platform's hot paths against their bare operations: IDispatch::Invoke by dispatch
// identifier (through ITypeInfo::Invoke) against the direct vtable call, for a property
// get and a three-argument method; GetIDsOfNames for a short and a 30-character name in
// another case; a registry read (open, query, close) of a file already read;
// CoCreateInstance of a registered in-process class; and a call
// from the multi-threaded apartment to an object of a single-threaded one, by 1 and by 8
// callers at once (items per second is the total throughput).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "Bench.h"
#include "platform.h"

namespace {

// One object serves both sides of each comparison: the direct benchmarks call its methods through
// IGauge, while Invoke and GetIDsOfNames reach the same object through its type information.
class Gauge final : public IGauge {
 public:
  // The type information is borrowed, not counted: info has to outlive the gauge, and Fixture
  // never releases it.
  explicit Gauge(ITypeInfo* info) : info_(info) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IID_IGauge) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  // Reaching zero deletes nothing, so a gauge made with new stays valid until the process ends.
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 1;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    *info = info_;
    // The caller gets a reference of its own and releases it when done.
    info_->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return DispGetIDsOfNames(info_, names, count, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                      UINT* argErr) override {
    // DispInvoke unpacks the arguments by the type information and then calls the method on this,
    // so the Invoke benchmarks time that work on top of the direct call.
    return DispInvoke(this, info_, id, flags, params, result, excep, argErr);
  }
  STDMETHODIMP get_Value(LONG* value) override {
    *value = value_;
    return S_OK;
  }
  STDMETHODIMP Sum3(LONG a, LONG b, LONG c, LONG* result) override {
    *result = a + b + c;
    return S_OK;
  }
  STDMETHODIMP get_AveragedCalibrationOffsetValue(double* value) override {
    *value = 0.5;
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
  ITypeInfo* info_;
  LONG value_ = 7;
};

struct Fixture {
  Fixture() {
    std::u16string path;
    // Widens byte by byte, which is right for an ASCII path.
    for (const char* p = TAV_BENCH_TLB; *p; ++p) path += static_cast<char16_t>(*p);
    if (FAILED(LoadTypeLib(path.c_str(), &lib)) || FAILED(lib->GetTypeInfoOfGuid(IID_IGauge, &info))) std::abort();
    gauge = new Gauge(info);
  }
  ITypeLib* lib = nullptr;
  ITypeInfo* info = nullptr;
  Gauge* gauge = nullptr;
};

// Built on the first call and kept until exit; the benchmarks call it ahead of their loops, so
// loading the type library is not timed.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void DirectPropertyGet(benchmark::State& state) {
  IGauge* gauge = Shared().gauge;
  for (auto _ : state) {
    // Makes the compiler assume the pointer may have changed, so it cannot resolve the virtual
    // call in advance and inline it.
    benchmark::DoNotOptimize(gauge);
    LONG value;
    gauge->get_Value(&value);
    benchmark::DoNotOptimize(value);
  }
}

void InvokePropertyGet(benchmark::State& state) {
  IDispatch* dispatch = Shared().gauge;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  for (auto _ : state) {
    VARIANT result;
    dispatch->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result.lVal);
  }
}

void DirectMethod3(benchmark::State& state) {
  IGauge* gauge = Shared().gauge;
  LONG a = 1, b = 2, c = 3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gauge);
    LONG r;
    gauge->Sum3(a, b, c, &r);
    benchmark::DoNotOptimize(r);
  }
}

void InvokeMethod3(benchmark::State& state) {
  IDispatch* dispatch = Shared().gauge;
  VARIANT args[3];
  // i = 0 stores 3 for c and i = 2 stores 1 for a, the same values DirectMethod3 passes, so both
  // add up to 6.
  for (int i = 0; i < 3; ++i) {
    VariantInit(&args[i]);
    args[i].vt = VT_I4;
    args[i].lVal = 3 - i;  // reverse order: c, b, a
  }
  DISPPARAMS params{args, nullptr, 3, 0};
  for (auto _ : state) {
    VARIANT result;
    dispatch->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result.lVal);
  }
}

void NamesToIds(benchmark::State& state, const char16_t* name) {
  IDispatch* dispatch = Shared().gauge;
  // GetIDsOfNames takes writable strings, hence the copy. A name may have at most 63 characters;
  // the long one takes 31 places with its terminator.
  OLECHAR text[64];
  std::char_traits<char16_t>::copy(text, name, std::char_traits<char16_t>::length(name) + 1);
  LPOLESTR names[] = {text};
  for (auto _ : state) {
    DISPID id;
    dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    benchmark::DoNotOptimize(id);
  }
}
void GetIDsOfNamesShort(benchmark::State& state) { NamesToIds(state, u"value"); }
void GetIDsOfNamesLong(benchmark::State& state) { NamesToIds(state, u"averagedcalibrationoffsetvalue"); }

// A registry of the benchmark's own with one key and value.
struct Registry {
  Registry() {
    char folder[] = "/tmp/tav-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    path = std::string(folder) + "/registry";
    // Has to precede the registry calls, so that the key below is created in the temporary file.
    setenv("TAVRELIX_REGISTRY", path.c_str(), 1);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Bench.Class\\CLSID", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      std::abort();
    const char16_t clsid[] = u"{A5CC5B94-9CCD-4A32-98D7-83874E671A8D}";
    // The size is in bytes and counts the terminator: 38 characters and a null make 78.
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid), sizeof clsid);
    RegCloseKey(key);
  }
  ~Registry() {
    // The files go first, because a folder can be removed only when empty; cutting the path at its
    // last slash gives the folder.
    std::remove(path.c_str());
    std::remove((path + ".lock").c_str());
    std::remove(path.substr(0, path.rfind('/')).c_str());
  }
  std::string path;
};

Registry& SharedRegistry() {
  static Registry registry;
  return registry;
}

void RegistryRead(benchmark::State& state) {
  SharedRegistry();
  for (auto _ : state) {
    HKEY key = nullptr;
    char16_t value[64];
    // Capacity on the way in, 128 bytes, and length of the value on the way out, 78, so it is set
    // anew for each query.
    DWORD size = sizeof value;
    RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Bench.Class\\CLSID", 0, KEY_READ, &key);
    RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    benchmark::DoNotOptimize(value[1]);
  }
}

// A single-threaded apartment serving a Gauge for the rest of the run; its marshalled
// reference unmarshals any number of times.
class StaServer {
 public:
  // Returns once the thread has signalled that stream_ holds the marshalled reference, so NewProxy
  // never finds it null.
  StaServer() {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread([this, ready] {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      auto* gauge = new Gauge(Shared().info);
      if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream_)) ||
          FAILED(CoMarshalInterface(stream_, IID_IDispatch, static_cast<IDispatch*>(gauge), MSHCTX_INPROC, nullptr,
                                    MSHLFLAGS_TABLESTRONG)))
        std::abort();
      SetEvent(ready);
      HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      MSG msg;
      // With one handle, WAIT_OBJECT_0 + 1 means that messages are waiting. Calls from other
      // apartments arrive as messages, so this loop is what runs them; the event is never set,
      // which keeps the thread serving.
      while (MsgWaitForMultipleObjects(1, &never, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }).detach();
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
  }
  IDispatch* NewProxy() {
    // The callers share one stream and its position, so rewinding and reading must not interleave
    // between threads.
    std::lock_guard lock(mutex_);
    LARGE_INTEGER start{};
    stream_->Seek(start, STREAM_SEEK_SET, nullptr);
    IDispatch* proxy = nullptr;
    if (FAILED(CoUnmarshalInterface(stream_, IID_IDispatch, reinterpret_cast<void**>(&proxy)))) std::abort();
    return proxy;
  }

 private:
  std::mutex mutex_;
  IStream* stream_ = nullptr;
};

void CrossApartmentPropertyGet(benchmark::State& state) {
  static StaServer server;
  // Must come before NewProxy, since a proxy belongs to the apartment that unmarshals it; for the
  // same reason it is released before CoUninitialize.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IDispatch* proxy = server.NewProxy();
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  for (auto _ : state) {
    VARIANT result;
    proxy->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result.lVal);
  }
  // Counted per thread and summed by the library: 8 threads of 1,000 iterations give 8,000 items.
  state.SetItemsProcessed(state.iterations());
  proxy->Release();
  CoUninitialize();
}

// One value written into a registry of 100,000 values (100 keys of 1,000, set in one
// batch beforehand).
void RegistryWriteLarge(benchmark::State& state) {
  SharedRegistry();
  tav::BeginRegistryBatch();
  for (int k = 0; k < 100; ++k) {
    const std::u16string path = u"Software\\Bench\\Large" + tav::ToUtf16(std::to_string(k));
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      std::abort();
    for (DWORD i = 0; i < 1000; ++i) {
      const std::u16string name = u"value" + tav::ToUtf16(std::to_string(i));
      RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), sizeof i);
    }
    RegCloseKey(key);
  }
  if (tav::EndRegistryBatch() != ERROR_SUCCESS) std::abort();
  HKEY key = nullptr;
  RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Bench\\Large0", 0, KEY_ALL_ACCESS, &key);
  DWORD n = 0;
  for (auto _ : state) {
    // A new number each time, so no write repeats the data already stored. The first one adds
    // "changing" to the 1,000 values of Large0.
    ++n;
    RegSetValueExW(key, u"changing", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
  }
  RegCloseKey(key);
  // The library may run this function several times, and other benchmarks share the registry, so
  // each run removes its 100,000 values.
  RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Bench");
}

// CoCreateInstance of a registered in-process class, and the object's release.
void CreateInstance(benchmark::State& state) {
  SharedRegistry();
  const CLSID clsid = tav::MakeGuid("5D6B1E7A-2B0C-4C55-9E11-0B3D2C7A9F01");
  const std::u16string module = tav::ToUtf16(TAV_BENCH_SERVER);
  HKEY key = nullptr;
  // The key must name the same class as clsid above, because CoCreateInstance finds the module
  // through it.
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{5D6B1E7A-2B0C-4C55-9E11-0B3D2C7A9F01}\\InprocServer32", 0,
                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    std::abort();
  // Bytes including the terminator: a path of 20 characters gives 42.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(module.c_str()),
                 static_cast<DWORD>((module.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  for (auto _ : state) {
    IUnknown* object = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object))))
      std::abort();
    object->Release();
  }
}

BENCHMARK(DirectPropertyGet);
BENCHMARK(InvokePropertyGet);
BENCHMARK(DirectMethod3);
BENCHMARK(InvokeMethod3);
BENCHMARK(GetIDsOfNamesShort);
BENCHMARK(GetIDsOfNamesLong);
BENCHMARK(RegistryRead);
BENCHMARK(CreateInstance);
BENCHMARK(RegistryWriteLarge)->Unit(benchmark::kMillisecond);
// Wall-clock time, because the callers mostly wait while the apartment's thread does the work, and
// their own processor time would miss that.
BENCHMARK(CrossApartmentPropertyGet)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
