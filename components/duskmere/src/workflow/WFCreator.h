// The workflow manager's and the instant-workflow creator's faces on an environment's
// WFManager: every object made with CLSID_DMWFCreator answers both once Init has bound it.
#pragma once

#include "../ComObject.h"
#include "WFDescription.h"
#include "WFManager.h"

namespace duskmere::workflow {

// Puts two interfaces on one object that keeps only the environment and its manager; the
// workflow's own state lives in the manager. The page and component queries fetch it through
// Manager and hand back its failure unchanged, so Init has to come first. Those with a required
// out pointer test it before anything else and answer E_POINTER for null.
class WFCreator final : public TComObject<DM::IDMWFCreator, DM::IDMInstantWF> {
 public:
  using Interface = DM::IDMWFCreator;

  // IDMWFCreator and IDMInstantWF
  STDMETHODIMP Init(DM::IP<DM::IDuskmere> environment) override;
  STDMETHODIMP Uninit() override;
  // IDMWFCreator
  STDMETHODIMP GetOrigin(LONG* origin, DM::IP<DM::ICVVar>* file) override;
  STDMETHODIMP GetExecState(LONG* state) override;
  STDMETHODIMP IsStepBusy(LONG step, bool* busy) override;
  STDMETHODIMP IsStepClassBusy(const GUID* component, const GUID* stepClass, LONG reserved) override;
  // The answer is the HRESULT itself, S_OK for busy and S_FALSE for not, so callers must compare
  // with S_OK: SUCCEEDED holds for both. A null component gives S_FALSE, and a null stepClass
  // reaches the manager as GUID_NULL.
  STDMETHODIMP IsComponentClassBusy(const GUID* component, const GUID* stepClass, LONG reserved) override;
  STDMETHODIMP GetActiveUIStep(DM::IP<DM::IDMWFActiveStep>* step) override;
  // Gives 1 or 0 and not a tally, from the manager's PageInWorkflow; count stays unwritten on
  // failure.
  STDMETHODIMP CountPageUses(LONG pageId, LONG* count) override;
  STDMETHODIMP CountPageJobs(LONG pageId, LONG* count) override;
  // S_OK also comes back for a page no step works on, so preset step, to -1 for instance, to tell
  // the cases apart.
  STDMETHODIMP GetPageStep(LONG pageId, LONG* step, GUID* component, GUID* stepClass) override;
  STDMETHODIMP CountInfoTags(LONG mask, LONG* count) override;
  STDMETHODIMP GetInfoTags(LONG mask, DM::IP<DM::ICVVector>* tags) override;
  // IDMInstantWF
  STDMETHODIMP Clear() override;
  STDMETHODIMP Create(LONG type, const GUID* inLink, const GUID* outLink) override;
  STDMETHODIMP SetContext(DM::IP<DM::IDMWFSupport> bag, DM::IP<DM::IDMDocument> document) override;
  STDMETHODIMP AddPagesByState(DM::IP<DM::IDMDocument> document, LONG set, LONG notSet) override;
  STDMETHODIMP AddPageByIndex(DM::IP<DM::IDMDocument> document, LONG index) override;
  STDMETHODIMP GetType(LONG* type) override;
  STDMETHODIMP AddInputFile(const OLECHAR* file, DM::IP<IUnknown>* object) override;
  STDMETHODIMP AddInputFilePage(const OLECHAR* file, DM::IP<IUnknown>* object, LONG page) override;
  STDMETHODIMP SetDocumentFile(const OLECHAR* file, LONG load) override;
  STDMETHODIMP AddOutputFile(const OLECHAR* pattern, const OLECHAR* file) override;
  STDMETHODIMP SetConverter(const OLECHAR* converter, LONG output) override;
  STDMETHODIMP Finalize(bool apply, DM::IP<DM::IDMWFDescription>* description) override;
  STDMETHODIMP ExportDescription(DM::IP<DM::IDMWFDescription> description,
                                 DM::IP<DM::IDMWFDescription>* saved) override;

  // Valid instant types: 1..18, or bit 28 with the step bits.
  static bool ValidType(LONG type);

 private:
  // The bound manager (E_UNEXPECTED before Init).
  HRESULT Manager(WFManager*& manager);
  HRESULT AddInput(const OLECHAR* file, LONG page);
  DM::IP<DM::IDuskmere> m_environment;
  DM::IP<IWFManager> m_manager;
};

}  // namespace duskmere::workflow
