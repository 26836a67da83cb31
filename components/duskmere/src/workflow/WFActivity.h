// The activity of a step. Nothing here waits for the user, so an activity is never in the
// waiting state 5 and refuses every intervention.
#pragma once

#include "../ComObject.h"
#include "DMWorkflow.h"

namespace duskmere::workflow {

class WFActivity final : public TComObject<DM::IDMWFActivity> {
 public:
  using Interface = DM::IDMWFActivity;

  STDMETHODIMP GetState(LONG* state) override {
    if (!state) return E_POINTER;
    *state = 0;
    return S_OK;
  }
  STDMETHODIMP Intervene(LONG) override { return static_cast<HRESULT>(0x8004DD03u); }
};

}  // namespace duskmere::workflow
