// The configuration of the tracing library, read from its INI file.
#pragma once

#include <optional>
#include <string>

namespace morlisk {

struct LogConfig {
  bool enabled = false;
  int level = 6;     // lines and records up to this level are written
  std::string file;  // the trace file, absolute
};

// Finds the configuration file: an absolute name as given, else the name beside this
// library, else in the working folder. Nothing when no such file exists.
std::optional<std::string> FindConfigFile(const char* name);

// Reads [Log] Enabled, Level and File; a missing or unreadable file leaves tracing off.
LogConfig ReadConfig(const std::string& path);

}  // namespace morlisk
