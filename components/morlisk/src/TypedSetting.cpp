// Integer and boolean settings of the calling thread's current collection, reached through
// the engine library's functions found at run time.
#include <cstdint>

#include "EngineSymbol.h"
#include "Morlisk.h"

namespace {

using GetSid = int32_t (*)(int*);
using GetHandle = int32_t (*)(uint64_t, const char*, uint64_t*, void*);
using GetInt = int32_t (*)(int, uint64_t, int*);
using SetInt = int32_t (*)(int, uint64_t, int);

// The current collection and the setting's handle; false when the engine cannot be reached
// or does not know the setting.
bool Locate(const char* name, int& sid, uint64_t& handle) {
  const auto current = morlisk::EngineSymbol<GetSid>("kGetSID");
  const auto find = morlisk::EngineSymbol<GetHandle>("kRecSettingGetHandle");
  return current && find && current(&sid) >= 0 && find(0, name, &handle, nullptr) >= 0;
}

}  // namespace

int CIntSetting::Get() const {
  int sid = 0, value = 0;
  uint64_t handle = 0;
  const auto read = morlisk::EngineSymbol<GetInt>("kRecSettingGetInt");
  if (!read || !Locate(m_name, sid, handle) || read(sid, handle, &value) < 0) return 0;
  return value;
}

void CIntSetting::Set(int value) const {
  int sid = 0;
  uint64_t handle = 0;
  const auto write = morlisk::EngineSymbol<SetInt>("kRecSettingSetInt");
  if (write && Locate(m_name, sid, handle)) write(sid, handle, value);
}
