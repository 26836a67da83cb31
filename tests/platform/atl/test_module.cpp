// The test program's module object and its private registry file.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "atl/atl.h"

namespace {

class CAtlTestsModule : public ATL::CAtlDllModuleT<CAtlTestsModule> {};
CAtlTestsModule _AtlModule;

// Every registry call of the program goes to a file in a folder of its own.
struct PrivateRegistry {
  PrivateRegistry() {
    std::string pattern = (std::filesystem::temp_directory_path() / "atl_tests_XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      folder = pattern;
      setenv("TAVRELIX_REGISTRY", (folder / "registry").c_str(), 1);
    }
  }
  ~PrivateRegistry() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path folder;
} privateRegistry;

}  // namespace
