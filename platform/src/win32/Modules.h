// What the module functions share with the resource functions.
#pragma once

#include "tav/win32.h"

namespace tav::win32 {

// The base of the module a dlopen handle names.
HMODULE ModuleOfHandle(void* library);
// The module itself for a real module (null meaning the executable); null otherwise, with
// ERROR_MOD_NOT_FOUND.
HMODULE ResolveModule(HMODULE module);
// The address of `name` defined in the module itself (not in one of its dependencies), or
// null.
void* FindModuleSymbol(HMODULE module, const char* name);

}  // namespace tav::win32
