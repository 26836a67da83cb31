// The tracing library's configuration reader: any bytes as its INI file.
#include <cstdint>
#include <string>

#include "FuzzFiles.h"
#include "LogConfig.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tav_fuzz::RemoveFolderAtExit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const morlisk::LogConfig config = morlisk::ReadConfig(tav_fuzz::WriteInput("morlisk_log.ini", data, size));
  if (config.level < 0 || config.level > 1000) abort();
  return 0;
}
