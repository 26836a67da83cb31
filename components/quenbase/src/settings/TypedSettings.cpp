/*
 * Defines two exported setting objects, one boolean and one integer.
 */
#include "QuenbaseTypedSettings.h"

TAV_EXPORT CBoolSetting sts_LegalPleading("Kernel.Decomp.LegalPleading");
TAV_EXPORT CIntSetting sts_RPPEx_RecThreadCount("Kernel.RPPEx.RecThreadCount");
