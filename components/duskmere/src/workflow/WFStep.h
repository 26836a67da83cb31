// One step of a description: its class, a stable id, its state and its parameter bag.
#pragma once

#include <atomic>

#include "../ComObject.h"
#include "StepClasses.h"

namespace duskmere::workflow {

class WFStep final : public TComObject<DM::IDMWFStep> {
 public:
  using Interface = DM::IDMWFStep;
  WFStep(const StepClass& stepClass, LONG id, DM::IP<DM::IParams> params);

  STDMETHODIMP GetIDs(LONG reserved, LONG* id, LONG reserved2) override;
  STDMETHODIMP GetState(LONG* state) override;
  STDMETHODIMP GetParams(DM::IP<DM::IParams>* params) override;
  STDMETHODIMP GetActivityRange(LONG* first, LONG* last) override;
  STDMETHODIMP GetClass(GUID* stepClass) override;
  STDMETHODIMP GetComponent(DM::IP<DM::IDMComponent>* component) override;

  const StepClass& Class() const { return m_class; }
  DM::IParams* Params() const { return m_params.get(); }
  // Answers the previous state.
  LONG SetState(LONG state) { return m_state.exchange(state); }
  void SetActivity(LONG index) { m_activity = index; }

 private:
  const StepClass& m_class;
  const LONG m_id;
  const DM::IP<DM::IParams> m_params;
  std::atomic<LONG> m_state{DM::DM_STS_IDLE};
  LONG m_activity = -1;
};

}  // namespace duskmere::workflow
