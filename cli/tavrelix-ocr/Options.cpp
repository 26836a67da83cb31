/*
 * Reads the command line once from left to right into Options, then checks what depends on the
 * whole of it. Inputs add up across arguments and file lists in the order given, while a repeated
 * option with a single value keeps the last one. The first error ends parsing with false and a
 * message, so the options may be half filled then and must not be used.
 */
#include "Options.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

namespace ocr {

const char* const kUsage =
    "usage: tavrelix-ocr [options] FILE...\n"
    "Recognises the text of image files (PNG, TIFF, JPEG, BMP, PNM, GIF, WebP, PDF).\n"
    "\n"
    "  -o OUT              output file (one input) or folder (several inputs);\n"
    "                      default: text to standard output\n"
    "  --files-from LIST   read input names from LIST, one per line ('-': standard input)\n"
    "  -f NAME             output format: txt, pdf, hocr, alto, rtf, csv, tiff or any\n"
    "                      converter name of --list-formats (default txt)\n"
    "  -l LANGS            recognition languages, e.g. eng+deu\n"
    "  -j N                pages recognised at once, of one document or several\n"
    "                      (default: the number of cores)\n"
    "  --skip-existing     leave each input whose output file is already there (with -o)\n"
    "  --deskew            straighten skewed pages before reading them\n"
    "  --rotate-pages      turn pages upright by the orientation of their text\n"
    "  --clean             remove specks and rule lines before reading\n"
    "  -q                  no progress bar\n"
    "  --list-formats      list the output formats and exit\n"
    "  --register          register the server beside this program and exit\n"
    "  --unregister        unregister it and exit\n"
    "  --version           print the version and exit\n"
    "  --help              print this help and exit\n"
    "\n"
    "Exit status: 0 every input was read, 1 some failed (each named on standard error\n"
    "with its reason), 2 a usage error.\n";

namespace {

// Moves i onto the value, so the caller's loop goes on behind it. The value is taken as it stands,
// even with a leading dash: "-o -q" names the output "-q".
bool TakeValue(int argc, char** argv, int& i, std::string& value, std::string& error) {
  if (i + 1 >= argc) {
    error = std::string("option ") + argv[i] + " needs a value";
    return false;
  }
  value = argv[++i];
  return true;
}

bool ParseJobs(const std::string& text, unsigned& jobs, std::string& error) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // A non-empty rest refuses "4x". Numbers too large for long need no errno check, since strtol
  // returns the nearest limit and that is outside the range.
  if (text.empty() || *end || value < 1 || value > 1024) {
    error = "-j needs a number from 1 to 1024, not '" + text + "'";
    return false;
  }
  jobs = static_cast<unsigned>(value);
  return true;
}

}  // namespace

bool ReadFileList(const std::string& list, std::vector<std::string>& inputs, std::string& error) {
  std::ifstream file;
  // Points at standard input unless a file is opened below, so one loop reads both.
  std::istream* in = &std::cin;
  if (list != "-") {
    file.open(list);
    if (!file) {
      error = "cannot read the file list " + list;
      return false;
    }
    in = &file;
  }
  for (std::string line; std::getline(*in, line);) {
    // Lists with Windows line ends leave a '\r' that would become part of the file name. Blank
    // lines are skipped after this, so a line of only "\r" adds nothing.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) inputs.push_back(line);
  }
  return true;
}

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  std::string value;
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" and an empty argument count as inputs, as does everything after "--", which lets
    // a file name begin with a dash.
    if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
      options.inputs.push_back(arg);
    } else if (arg == "--") {
      onlyFiles = true;
    } else if (arg == "-o") {
      if (!TakeValue(argc, argv, i, options.output, error)) return false;
    } else if (arg == "-f") {
      if (!TakeValue(argc, argv, i, options.format, error)) return false;
    } else if (arg == "-l") {
      if (!TakeValue(argc, argv, i, options.languages, error)) return false;
    } else if (arg == "-j") {
      if (!TakeValue(argc, argv, i, value, error) || !ParseJobs(value, options.jobs, error)) return false;
    } else if (arg == "--files-from") {
      // The list is read on the spot, so "a.png --files-from LIST b.png" puts the listed names
      // between the two files, and outputs follow that order. Names from a list are never taken as
      // options.
      if (!TakeValue(argc, argv, i, value, error) || !ReadFileList(value, options.inputs, error)) return false;
    } else if (options.cleaning.TakeOption(arg)) {
    } else if (arg == "--skip-existing") {
      options.skipExisting = true;
    } else if (arg == "-q") {
      options.quiet = true;
    } else if (arg == "--list-formats") {
      options.listFormats = true;
    } else if (arg == "--register") {
      options.registerServer = true;
    } else if (arg == "--unregister") {
      options.unregisterServer = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  // These requests do their work without reading images, so they are valid with no input.
  const bool action = options.help || options.version || options.listFormats || options.registerServer ||
                      options.unregisterServer;
  if (!action && options.inputs.empty()) {
    error = "no input file";
    return false;
  }
  // Without -o the outputs go to a newly made private folder, where no earlier output could be
  // found.
  if (options.skipExisting && options.output.empty()) {
    error = "--skip-existing needs -o";
    return false;
  }
  // Since -j accepts nothing below 1, a 0 here means it was not given. hardware_concurrency may
  // return 0 when the number is unknown, and max turns that into one job.
  if (options.jobs == 0) options.jobs = std::max(1u, std::thread::hardware_concurrency());
  return true;
}

}  // namespace ocr
