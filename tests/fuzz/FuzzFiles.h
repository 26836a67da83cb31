// What the fuzz targets share: a private folder for the files they read (in memory when
// /dev/shm exists), and writing an input there as a new file each time, so that a reader
// that caches by file identity always sees the new input.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform.h"

namespace tav_fuzz {

// Never destroyed: the folder is removed by an exit handler that runs after the statics'
// destructors may have.
inline const std::string& Folder() {
  static const std::string& folder = *[] {
    auto* pattern = new std::string((access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/tav_fuzz_XXXXXX"));
    if (mkdtemp(pattern->data()) == nullptr) abort();
    return pattern;
  }();
  return folder;
}

// Replaces `name` in the folder by a new file holding the bytes; its path.
inline std::string WriteInput(const char* name, const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/" + name;
  const std::string temp = path + ".new";
  FILE* file = fopen(temp.c_str(), "wb");
  if (file == nullptr || (size != 0 && fwrite(data, 1, size, file) != size) || fclose(file) != 0) abort();
  if (rename(temp.c_str(), path.c_str()) != 0) abort();
  return path;
}

// The folder and everything in it go when the fuzzer exits.
inline void RemoveFolderAtExit() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  atexit([] {
    const std::string command = "rm -rf '" + Folder() + "'";
    if (system(command.c_str()) != 0) {
    }
  });
}

}  // namespace tav_fuzz
