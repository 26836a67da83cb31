// Setting objects the engine exports: each acts on the calling thread's current settings
// collection (kSetSID, CSIDSwitch).
#pragma once

#include "Morlisk.h"

// Legal-pleading zoning ("Kernel.Decomp.LegalPleading").
extern TAV_EXPORT CBoolSetting sts_LegalPleading;
// The greatest number of recognition threads of one run, 0 one per core
// ("Kernel.RPPEx.RecThreadCount").
extern TAV_EXPORT CIntSetting sts_RPPEx_RecThreadCount;
