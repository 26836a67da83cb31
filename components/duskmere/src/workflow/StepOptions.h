// The step parameters that become engine settings of the run's session (or of a scan's
// collection) for the step that has them. A key at its default leaves the setting as it is.
#pragma once

#include "DMWorkflow.h"

namespace duskmere::workflow {

class StepOptions {
 public:
  // Recognition: "srcLang" (LANGUAGES numbers), "srcADLang", "srcUDict", "srcPDict" (a
  // vertical dictionary's name), "srcRejCh" (its first character), "srcAddCh", "srcPgLay"
  // (IMG_DECOMP), "srcOptSp" (the fast trade-off), "srcBars" (the BAR_TYPE numbers read) and
  // "srcPColT" or "srcPColG" (colours retained).
  static HRESULT ApplyRecognition(int session, DM::IParams* params);
  // Scanning: "sscSRC" (RSDPS), "sscMODE" (RSDII), "sscPGSIZE" (RSDPP), "sscORIENT" (RSDOR),
  // "sscDUPLEX", and the resolution, brightness (with its automatic form) and contrast
  // keys of the colour mode the scan uses.
  static HRESULT ApplyScan(int session, DM::IParams* params);
};

}  // namespace duskmere::workflow
