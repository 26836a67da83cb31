// The recognition module (libQuenbaseTess.so, beside the engine library), loaded once per
// process at the first engine start. Tesseract's OpenMP runtime reads OMP_THREAD_LIMIT
// once, when it is loaded; with one thread per recognition, pages recognised on several
// threads scale with the cores instead of fighting over the runtime. So before the module
// (and with it the runtime) is loaded, the limit is set to 1 unless the process set it;
// when the runtime is already loaded the limit can no longer take effect and a warning is
// traced.
#pragma once

#include <mutex>

#include "Quenbase.h"
#include "TessModuleEntry.h"

namespace quenbase {

class RecognitionModule {
 public:
  static RecognitionModule& Instance();

  // Loads the module the first time; later calls do nothing.
  void Load();

  // The module's table (loading it if no start has yet), or the code of its failed load
  // (API_MODULEMISSING_ERR, API_MODULELOAD_ERR, API_MODULEENTRY_ERR).
  RECERR Entry(const TessModuleEntry** entry);

 private:
  static void LimitOpenMpThreads();
  RECERR Open();

  std::once_flag m_once;
  RECERR m_result = API_MODULEMISSING_ERR;
  const TessModuleEntry* m_entry = nullptr;
};

}  // namespace quenbase
