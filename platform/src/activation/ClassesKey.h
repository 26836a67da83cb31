// Reading the class registrations below HKEY_CLASSES_ROOT.
#pragma once

#include <string>

#include "tav/registry.h"

namespace tav::activation {

// The default value of HKEY_CLASSES_ROOT\subKey as text (REG_SZ, or REG_EXPAND_SZ expanded).
// The Reg* result: ERROR_FILE_NOT_FOUND for a missing key or value, ERROR_BADDB, ...
LONG ReadClassesText(const std::u16string& subKey, std::u16string& text);

// The "{...}" form of a class identifier.
std::u16string GuidText(REFGUID guid);

// The result of activation for a registry failure.
HRESULT ClassesError(LONG error);

}  // namespace tav::activation
