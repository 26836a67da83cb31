// IDispatch::Invoke by dispatch identifier (through ITypeInfo::Invoke and libffi) against
// the direct vtable call, for a property get and a three-argument method.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "Bench.h"
#include "platform.h"

namespace {

class Gauge final : public IGauge {
 public:
  explicit Gauge(ITypeInfo* info) : info_(info) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IID_IGauge) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 1;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    *info = info_;
    info_->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return DispGetIDsOfNames(info_, names, count, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                      UINT* argErr) override {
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

 private:
  std::atomic<ULONG> refs_{1};
  ITypeInfo* info_;
  LONG value_ = 7;
};

struct Fixture {
  Fixture() {
    std::u16string path;
    for (const char* p = TAV_BENCH_TLB; *p; ++p) path += static_cast<char16_t>(*p);
    if (FAILED(LoadTypeLib(path.c_str(), &lib)) || FAILED(lib->GetTypeInfoOfGuid(IID_IGauge, &info))) std::abort();
    gauge = new Gauge(info);
  }
  ITypeLib* lib = nullptr;
  ITypeInfo* info = nullptr;
  Gauge* gauge = nullptr;
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void DirectPropertyGet(benchmark::State& state) {
  IGauge* gauge = Shared().gauge;
  for (auto _ : state) {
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

BENCHMARK(DirectPropertyGet);
BENCHMARK(InvokePropertyGet);
BENCHMARK(DirectMethod3);
BENCHMARK(InvokeMethod3);

}  // namespace

BENCHMARK_MAIN();
