// The server's method frame against the bare method: a property get with its entry line,
// one value record and its exit line, with tracing off and with tracing on into a file
// (cost per line written); and a failing call that installs its error information
// against one that only returns its result. Each traced case is reported as a ratio
// against its bare case at the end of the run (the best of the repetitions:
// --benchmark_repetitions=5).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "../../server/core/ErrorInfoImpl.h"
#include "../../server/core/FuncTrace.h"

namespace {

constexpr CLSID kFailingClass = tav::MakeGuid("0E2D4C6B-8A19-4F3E-A5D7-1C2B3A495867");
constexpr IID kFailingInterface = tav::MakeGuid("0E2D4C6B-8A19-4F3E-A5D7-1C2B3A495868");
const HRESULT kEngineFailure = static_cast<HRESULT>(0x8004C003u);

// A class with the error setter, its ProgID registered as the server's classes have it.
class Failing : public CErrorInfoImpl<&kFailingClass, &kFailingInterface> {
 public:
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  [[gnu::noinline]] HRESULT Bare(long* value) const {
    if (!value) return E_POINTER;
    *value = m_value;
    return S_OK;
  }
  [[gnu::noinline]] HRESULT Traced(long* value) const {
    TAV_TRACE("Bench.get_Value", "Value=0x%x", value);
    if (!value) {
      TAV_INVALID_POINTER();
      TAV_EXIT(E_POINTER);
    }
    *value = m_value;
    TAV_VALUE("Value", *value);
    TAV_EXIT(S_OK);
  }
  [[gnu::noinline]] HRESULT BareFailure() const { return kEngineFailure; }
  [[gnu::noinline]] HRESULT FailureWithErrorInfo() const { return Error(kEngineFailure); }

 private:
  long m_value = 7;
};

// A private folder with the registry (the class's ProgID) and the trace file.
struct Folder {
  Folder() {
    char pattern[] = "/tmp/frame-bench-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    path = pattern;
    setenv("TAVRELIX_REGISTRY", (path / "registry").c_str(), 1);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{0E2D4C6B-8A19-4F3E-A5D7-1C2B3A495867}\\ProgID", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
      std::abort();
    const char16_t progId[] = u"Bench.Failing.1";
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(progId), sizeof progId);
    RegCloseKey(key);
    std::ofstream(path / "morlisk_log.ini") << "[Log]\nEnabled=1\nLevel=6\nFile=" << (path / "trace.log").string()
                                            << "\n";
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

Folder& SharedFolder() {
  static Folder folder;
  return folder;
}

void BareMethod(benchmark::State& state) {
  const Failing object;
  long value = 0;
  for (auto _ : state) benchmark::DoNotOptimize(object.Bare(&value));
}

void TracedOffMethod(benchmark::State& state) {
  const Failing object;
  long value = 0;
  for (auto _ : state) benchmark::DoNotOptimize(object.Traced(&value));
}

// Three lines a call: entry, value record, exit.
void TracedOnMethodPerLine(benchmark::State& state) {
  if (MorliskInit((SharedFolder().path / "morlisk_log.ini").c_str()) != 1) std::abort();
  const Failing object;
  long value = 0;
  for (auto _ : state) benchmark::DoNotOptimize(object.Traced(&value));
  MorliskRelease();
  state.SetItemsProcessed(3 * state.iterations());
  state.counters["per_line_ns"] =
      benchmark::Counter(3 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BareFailingCall(benchmark::State& state) {
  const Failing object;
  for (auto _ : state) benchmark::DoNotOptimize(object.BareFailure());
}

void FailingCallWithErrorInfo(benchmark::State& state) {
  SharedFolder();
  const Failing object;
  for (auto _ : state) benchmark::DoNotOptimize(object.FailureWithErrorInfo());
  SetErrorInfo(0, nullptr);
}

BENCHMARK(BareMethod);
BENCHMARK(TracedOffMethod);
BENCHMARK(TracedOnMethodPerLine);
BENCHMARK(BareFailingCall);
BENCHMARK(FailingCallWithErrorInfo);

// Prints, after the usual table, each case against its bare case (real time, with the
// per-line time for the traced-on frame).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;  // the best repetition, not an aggregate
      double ns = run.GetAdjustedRealTime();
      if (run.counters.count("per_line_ns")) ns = run.counters.at("per_line_ns").value * 1e9;
      const std::string name = run.run_name.function_name;
      auto found = best_.find(name);
      if (found == best_.end() || ns < found->second) best_[name] = ns;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-28s %12s %12s %10s %12s\n", "case", "ns", "bare ns", "ratio", "over bare");
    Row("TracedOffMethod", "BareMethod");
    Row("TracedOnMethodPerLine", "BareMethod");
    Row("FailingCallWithErrorInfo", "BareFailingCall");
  }

 private:
  void Row(const std::string& name, const std::string& bare) {
    if (!best_.count(name) || !best_.count(bare)) return;
    const double ns = best_[name], base = best_[bare];
    std::printf("%-28s %12.2f %12.2f %10.1f %12.2f\n", name.c_str(), ns, base, ns / base, ns - base);
  }
  std::map<std::string, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
