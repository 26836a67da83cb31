// The engine's current settings collection, switched for a scope.
#include "EngineSymbol.h"
#include "Morlisk.h"

namespace {

using GetSid = int32_t (*)(int*);
using SetSid = int32_t (*)(int);

}  // namespace

CSIDSwitch::CSIDSwitch(int sid) {
  const auto get = morlisk::EngineSymbol<GetSid>("kGetSID");
  const auto set = morlisk::EngineSymbol<SetSid>("kSetSID");
  // The old collection must be read before the switch, since set replaces the value the destructor
  // puts back.
  if (!get || !set || get(&m_previous) < 0) return;
  m_switched = set(sid) >= 0;
}

CSIDSwitch::~CSIDSwitch() {
  // Restores only after a switch that succeeded.
  if (!m_switched) return;
  if (const auto set = morlisk::EngineSymbol<SetSid>("kSetSID")) set(m_previous);
}
