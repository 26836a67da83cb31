// The language values of the settings collections.
#include "SessionValues.h"

#include <map>
#include <mutex>
#include <utility>

#include "Quenbase.h"

namespace quenbase {
namespace {

std::mutex g_lock;
std::map<std::pair<int, std::string>, std::string> g_values;

}  // namespace

RECERR CheckSession(int sid) {
  int milliseconds = 0;
  return kRecGetTimeOut(sid, &milliseconds);
}

RECERR GetSessionText(int sid, const char* name, const char* fallback, std::string& value) {
  RECERR rc = CheckSession(sid);
  if (rc != REC_OK) return rc;
  std::lock_guard guard(g_lock);
  auto found = g_values.find({sid, name});
  value = found == g_values.end() ? fallback : found->second;
  return REC_OK;
}

RECERR SetSessionText(int sid, const char* name, const std::string& value) {
  RECERR rc = CheckSession(sid);
  if (rc != REC_OK) return rc;
  std::lock_guard guard(g_lock);
  g_values[{sid, name}] = value;
  return REC_OK;
}

}  // namespace quenbase
