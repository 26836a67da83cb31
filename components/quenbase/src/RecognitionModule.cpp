// Loading the recognition module.
#include "RecognitionModule.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "Morlisk.h"
#include "tav/win32.h"

namespace quenbase {
namespace {

// Finds the recognition module in the engine's folder, loads it and hands its function table to
// callers. Entry goes through Load, which runs Open a single time, so a failed load is remembered
// and its code returned again without another try. The result and the table are written inside
// that one call, and passing through it is what lets other threads read them without a lock.
constexpr const char* kOpenMpRuntime = "libgomp.so.1";

void TraceWarning(const char* text) {
  if (ILogModule* log = MorliskModule(morlisk::kModuleTavrelix)) {
    log->InsertManipulator(morlisk::kOpen)
        .InsertManipulator(morlisk::kLocation)
        .InsertNarrow(__FILE__)
        .InsertInt32(__LINE__)
        .InsertManipulator(morlisk::kWarning)
        .InsertNarrow(text)
        .InsertManipulator(morlisk::kClose);
  }
}

}  // namespace

RecognitionModule& RecognitionModule::Instance() {
  static RecognitionModule module;
  return module;
}

void RecognitionModule::LimitOpenMpThreads() {
  if (std::getenv("OMP_THREAD_LIMIT")) return;  // the process chose
  // RTLD_NOLOAD loads nothing and only finds a runtime already in the process; a hit still adds a
  // reference, which the dlclose gives back.
  if (void* runtime = ::dlopen(kOpenMpRuntime, RTLD_LAZY | RTLD_NOLOAD)) {
    ::dlclose(runtime);
    TraceWarning(
        "kRecInitW: the OpenMP runtime was loaded before the engine, so OMP_THREAD_LIMIT=1 cannot take effect; "
        "recognitions on several threads will slow each other down.");
    return;
  }
  ::setenv("OMP_THREAD_LIMIT", "1", 0);
}

RECERR RecognitionModule::Open() {
  char16_t folder[4096];
  if (kRecGetDllPathW(folder, static_cast<int>(std::size(folder))) != REC_OK) return API_MODULEMISSING_ERR;
  std::string path = tav::ToUtf8(folder) + kTessModuleName;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return API_MODULEMISSING_ERR;
  LimitOpenMpThreads();
  // RTLD_NOW makes a missing symbol fail here instead of in the middle of a recognition.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // kept for the process's life
  if (!module) return API_MODULELOAD_ERR;
  auto entry = reinterpret_cast<TessModuleEntryFunction>(::dlsym(module, kTessModuleEntryName));
  const TessModuleEntry* table = entry ? entry() : nullptr;
  // The version must match exactly; on failure m_entry stays null, so callers check the code
  // before using the table.
  if (!table || table->version != kTessModuleVersion) return API_MODULEENTRY_ERR;
  m_entry = table;
  return REC_OK;
}

void RecognitionModule::Load() {
  std::call_once(m_once, [this] {
    m_result = Open();
    if (m_result != REC_OK) TraceWarning("kRecInitW: the recognition module cannot be loaded; pages cannot be recognised.");
  });
}

RECERR RecognitionModule::Entry(const TessModuleEntry** entry) {
  Load();  // also orders this thread after the load
  *entry = m_entry;
  return m_result;
}

}  // namespace quenbase
