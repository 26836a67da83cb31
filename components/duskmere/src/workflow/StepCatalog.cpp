/*
 * Answers the step-classes key with a new vector of class identifiers, one GUID value per step
 * kind, taken from StepClasses in kind order.
 */
#include "StepCatalog.h"

#include "../CVVar.h"
#include "../CVVector.h"
#include "StepClasses.h"

namespace duskmere::workflow {

STDMETHODIMP StepCatalog::GetInfo(REFGUID key, DM::IP<DM::ICVVector>* info, LONG* reserved) {
  if (!info) return E_POINTER;
  if (reserved) *reserved = 0;
  if (key != DM::GUID_StepClassesKey) return DM::DM_E_PARAMNOTFOUND;
  DM::IP<DM::ICVVector> classes = MakeObject<CVVector>();
  if (!classes) return E_OUTOFMEMORY;
  // Relies on the kinds being numbered without gaps; a kind added after FormDataExtraction is
  // listed only once this bound moves to it.
  for (int kind = static_cast<int>(StepKind::LoadImage); kind <= static_cast<int>(StepKind::FormDataExtraction); ++kind) {
    DM::IP<DM::ICVVar> value = MakeObject<CVVar>();
    HRESULT hr = value ? value->SetAsGUID(StepClasses::Of(static_cast<StepKind>(kind)).clsid) : E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) hr = classes->Add(value, 0);
    // The caller's pointer is set only after the loop, so a failure here leaves it as it was.
    if (FAILED(hr)) return hr;
  }
  *info = classes;
  return S_OK;
}

STDMETHODIMP StepCatalog::GetParams(DM::IP<DM::IParams>*) { return E_NOTIMPL; }
STDMETHODIMP StepCatalog::GetResources(DM::IP<DM::IDMResources>*) { return E_NOTIMPL; }
STDMETHODIMP StepCatalog::GetOrigin(LONG*, LONG*, LONG*) { return E_NOTIMPL; }
STDMETHODIMP StepCatalog::GetObjectID(LONG*) { return E_NOTIMPL; }

}  // namespace duskmere::workflow
