/*
 * Locates the tracing library's INI file and reads its settings. FindConfigFile turns a name into
 * an existing path, and ReadConfig parses that path line by line, resolving the trace file against
 * the folder the configuration came from. Both share the small path and text helpers above them.
 */
#include "LogConfig.h"

#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace morlisk {
namespace {

constexpr const char* kDefaultTraceFile = "morlisk_trace.log";

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "/x/y.ini" gives "/x", "/y.ini" gives "/", and a bare name gives ".". The result is never empty
// for these, which Join needs because it looks at the folder's last character.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string LibraryFolder() {
  Dl_info info{};
  // The address of a function in this library identifies the file it was loaded from. Resolving
  // links then gives the folder of the real file.
  if (::dladdr(reinterpret_cast<const void*>(&FindConfigFile), &info) == 0 || !info.dli_fname) return {};
  char* real = ::realpath(info.dli_fname, nullptr);
  if (!real) return {};
  std::string folder = FolderOf(real);
  std::free(real);
  return folder;
}

// The carriage return is trimmed too, so files with Windows line ends read the same.
std::string_view Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// A ';' or '#' after a blank starts a comment at the end of a value.
std::string_view StripComment(std::string_view value) {
  // The blank is required, so "a;b" stays whole while "6 ; note" becomes "6".
  for (size_t i = 1; i < value.size(); ++i)
    if ((value[i] == ';' || value[i] == '#') && (value[i - 1] == ' ' || value[i - 1] == '\t'))
      return Trim(value.substr(0, i));
  return value;
}

bool Is(std::string_view a, const char* b) {
  // The lengths are compared first because a view has no terminator to stop the comparison.
  return a.size() == std::char_traits<char>::length(b) && ::strncasecmp(a.data(), b, a.size()) == 0;
}

bool ParseBool(std::string_view v) { return Is(v, "1") || Is(v, "true") || Is(v, "yes") || Is(v, "on"); }

int ParseLevel(std::string_view v, int fallback) {
  std::string text(v);
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number: "6x" keeps the fallback, while -3 becomes 0 and 5000 becomes
  // 1000.
  if (end == text.c_str() || *end != '\0') return fallback;
  return n < 0 ? 0 : n > 1000 ? 1000 : static_cast<int>(n);
}

}  // namespace

std::optional<std::string> FindConfigFile(const char* name) {
  std::string file = name && *name ? name : "morlisk_log.ini";
  if (file[0] == '/') return IsFile(file) ? std::optional(file) : std::nullopt;
  std::string folder = LibraryFolder();
  if (!folder.empty() && IsFile(Join(folder, file))) return Join(folder, file);
  if (!IsFile(file)) return std::nullopt;
  // The path is made absolute, so a later change of working folder does not affect it.
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return std::nullopt;
  std::string path = Join(cwd, file);
  std::free(cwd);
  return path;
}

LogConfig ReadConfig(const std::string& path) {
  LogConfig config;
  std::ifstream in(path);
  std::string line;
  std::string section;
  std::string file;
  while (std::getline(in, line)) {
    std::string_view text = Trim(line);
    if (text.empty() || text[0] == ';' || text[0] == '#') continue;
    if (text.front() == '[' && text.back() == ']') {
      section = Trim(text.substr(1, text.size() - 2));
      continue;
    }
    size_t equals = text.find('=');
    if (!Is(section, "Log") || equals == std::string_view::npos) continue;
    std::string_view key = Trim(text.substr(0, equals));
    std::string_view value = StripComment(Trim(text.substr(equals + 1)));
    if (Is(key, "Enabled"))
      config.enabled = ParseBool(value);
    else if (Is(key, "Level"))
      config.level = ParseLevel(value, config.level);
    else if (Is(key, "File"))
      file = value;
  }
  // A relative name belongs to the configuration's folder: "t.log" set in "/x/y.ini" becomes
  // "/x/t.log".
  config.file = Join(FolderOf(path), file.empty() ? kDefaultTraceFile : file);
  return config;
}

}  // namespace morlisk
