// Recognition thresholds read from a threshold file, kept process-wide.
#include <charconv>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "Quenbase.h"

namespace quenbase {
namespace {

// Keeps one process-wide map of named integers, filled from text files and looked up by name.
// read_thresholds parses a whole file into a local map without the lock and merges it under the
// lock at the end, so a strict failure leaves the shared values untouched. A later file overrides
// the names it repeats and leaves the others. kRecGetThreshold reads under the same lock.
struct Thresholds {
  std::mutex lock;
  std::map<std::string, int> values;
};

Thresholds& TheThresholds() {
  static Thresholds thresholds;
  return thresholds;
}

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// "name=value" with a name and a value from 0 to 255.
bool ParseLine(const std::string& line, std::string& name, int& value) {
  // The first '=' splits the line, so "a=b=3" gives the number text "b=3", which fails below.
  size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  name = Trim(line.substr(0, equals));
  std::string number = Trim(line.substr(equals + 1));
  // from_chars skips no blanks, hence the Trim; comparing end with the text's end rejects "12x".
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  return !name.empty() && error == std::errc() && end == number.data() + number.size() && value >= 0 &&
         value <= 255;
}

}  // namespace
}  // namespace quenbase

const char* read_thresholds(const char* fileName, bool strict) {
  using namespace quenbase;
  // Keeps the returned text alive after the call, until this thread's next strict failure
  // overwrites it.
  static thread_local std::string offending;
  std::ifstream in(fileName ? fileName : "");
  if (!in.is_open()) return reinterpret_cast<const char*>(1);
  std::map<std::string, int> read;
  std::string line;
  while (std::getline(in, line)) {
    std::string text = Trim(line);
    if (text.empty() || text[0] == '#') continue;
    std::string name;
    int value = 0;
    if (ParseLine(text, name, value)) {
      read[name] = value;
    } else if (strict) {
      offending = line;
      return offending.c_str();
    }
  }
  Thresholds& thresholds = TheThresholds();
  std::lock_guard guard(thresholds.lock);
  for (auto& [name, value] : read) thresholds.values[name] = value;
  return nullptr;
}

RECERR kRecGetThreshold(LPCSTR name, int* value) {
  using namespace quenbase;
  if (!name || !value) return API_PARAMETER_ERR;
  Thresholds& thresholds = TheThresholds();
  std::lock_guard guard(thresholds.lock);
  auto found = thresholds.values.find(name);
  if (found == thresholds.values.end()) return API_PARAMETER_ERR;
  *value = found->second;
  return REC_OK;
}
