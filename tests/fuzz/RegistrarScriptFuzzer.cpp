// The registrar's script parser: any UTF-8 text as a script with the usual replacements;
// a script that parses is also registered and unregistered in a private registry.
#include <cstdint>
#include <string>

#include "FuzzFiles.h"
#include "atl/atl.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tav_fuzz::RemoveFolderAtExit();
  setenv("TAVRELIX_REGISTRY", (tav_fuzz::Folder() + "/registry").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string script = tav::ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  ATL::CRegReplacements replacements = {{u"MODULE", u"/opt/fuzz/libFuzz.so"}, {u"APPID", u"{00000000-0000-0000-0000-000000000001}"}};
  std::vector<ATL::CRegScriptRoot> roots;
  if (FAILED(ATL::CRegScriptParser(script, replacements).Parse(roots))) return 0;
  ATL::CRegObject registrar;
  for (const auto& [name, value] : replacements) registrar.AddReplacement(name.c_str(), value.c_str());
  if (SUCCEEDED(registrar.StringRegister(script.c_str()))) registrar.StringUnregister(script.c_str());
  return 0;
}
