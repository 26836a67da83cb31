// The remembered-folder store: any bytes as its file, read, looked up and written back
// with one more value, then read again: what was read survives the rewrite.
#include <cstdint>
#include <string>

#include "FuzzFiles.h"
#include "TextStore.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tav_fuzz::RemoveFolderAtExit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = tav_fuzz::WriteInput("brellham.ini", data, size);
  brellham::TextStore store;
  if (FAILED(store.Open(path))) return 0;
  const std::string key(reinterpret_cast<const char*>(data), size < 8 ? size : 8);
  const auto before = store.Get(key);
  if (FAILED(store.Set("Fuzz.Added", "a\\b\nc"))) return 0;
  brellham::TextStore again;
  if (FAILED(again.Open(path))) abort();
  if (again.Get("Fuzz.Added") != std::optional<std::string>("a\\b\nc")) abort();
  if (key != "Fuzz.Added" && key.find_first_of("=\n\r#") == std::string::npos && !key.empty() && again.Get(key) != before)
    abort();
  return 0;
}
