// The loading options of a session that asks for them ("Kernel.Imf.LoadOptions", set by the
// image-file collection): its conversion, rotation and deskewing applied to each page loaded.
#pragma once

#include "Quenbase.h"

namespace quenbase {

RECERR ApplyLoadingOptions(int sid, HIMG img);

}  // namespace quenbase
