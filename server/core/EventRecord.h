// What the event proxies need to write the record of a firing through the method frame's
// records (severity 102, wide text, before the sinks are called):
//   "Dual event Engine.ModuleStateChange has been invoked! Parameters: <Path=...> <Module=...>"
#pragma once

#include "FuncTrace.h"

namespace tav::events {

// The class name of an owner's firing records: T::kEventTraceName when T declares it, else
// the name taken from the event interface ("IEngineEvents" gives "Engine").
template <class T>
constexpr const char16_t* TraceName(const char16_t* fromInterface) {
  if constexpr (requires { T::kEventTraceName; })
    return T::kEventTraceName;
  else
    return fromInterface;
}

}  // namespace tav::events
