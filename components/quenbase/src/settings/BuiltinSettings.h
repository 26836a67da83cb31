// The engine's own settings, defined at the first start in every collection. The other
// subsystems read and write these names; components/quenbase/README.md lists them.
#pragma once

#include "SettingTree.h"

namespace quenbase {

void DefineBuiltinSettings(SettingTree& tree);

}  // namespace quenbase
