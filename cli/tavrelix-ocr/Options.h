// The command line of tavrelix-ocr.
#pragma once

#include <string>
#include <vector>

#include "PageCleaning.h"

namespace ocr {

struct Options {
  std::vector<std::string> inputs;
  std::string output;               // empty: text to standard output
  std::string format = "txt";       // a short name or a converter's name
  std::string languages;            // "eng+deu"; empty: the engine's default
  unsigned jobs = 0;                // recognitions at once, documents and pages; 0: one per core
  bool skipExisting = false;        // leave inputs whose output is there
  PageCleaning cleaning;            // --deskew, --rotate-pages, --clean
  bool quiet = false;
  bool listFormats = false;
  bool version = false;
  bool help = false;
  bool registerServer = false;
  bool unregisterServer = false;
};

// Fills options from argv; on bad usage returns false with the reason in error.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

// Reads input names one per line from a file, or standard input for "-".
bool ReadFileList(const std::string& list, std::vector<std::string>& inputs, std::string& error);

extern const char* const kUsage;

}  // namespace ocr
