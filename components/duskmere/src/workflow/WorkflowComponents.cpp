/*
 * Chooses which workflow object to make from the interface asked for, with one creator function
 * for each of two class ids. An interface that is not singled out goes to a default class, whose
 * QueryInterface then accepts or refuses it. Both creators are registered during static
 * initialisation.
 */
#include "WorkflowComponents.h"

#include "StepCatalog.h"
#include "WFBarcode.h"
#include "WFCreator.h"
#include "WFProcessor.h"
#include "../DLMManager.h"
#include "WorkflowFile.h"

namespace duskmere::workflow {
namespace {

// QueryInterface takes the caller's reference; the local one goes on return, so a refused
// interface does not keep the new object alive.
template <class C>
HRESULT Answer(REFIID riid, void** ppv) {
  auto object = MakeObject<C>();
  return object ? object->QueryInterface(riid, ppv) : E_OUTOFMEMORY;
}

}  // namespace

HRESULT WorkflowComponents::CreateModule(REFIID riid, void** ppv) {
  if (riid == IidOf<DM::IDMWFDescription>()) {
    auto description = MakeObject<WFDescription>(true);
    return description ? description->QueryInterface(riid, ppv) : E_OUTOFMEMORY;
  }
  if (riid == IidOf<DM::IDMWFProcessor>()) return Answer<WFProcessor>(riid, ppv);
  // A request for plain IUnknown also ends here and gets a WorkflowFile, never a description or a
  // processor.
  return Answer<WorkflowFile>(riid, ppv);
}

// The manager's class also lists the step classes it offers and makes barcode faces.
HRESULT WorkflowComponents::CreateCreator(REFIID riid, void** ppv) {
  if (riid == IidOf<DM::IDMObject>()) return Answer<StepCatalog>(riid, ppv);
  if (riid == IidOf<DM::IDMWFBarcode>()) return Answer<WFBarcode>(riid, ppv);
  return Answer<WFCreator>(riid, ppv);
}

// The && makes the order matter: if the first registration fails, the second is not attempted.
const bool g_registered = DLMManager::RegisterComponent(DM::CLSID_DMWorkflow, "Duskmere.dll",
                                                        &WorkflowComponents::CreateModule) &&
                          DLMManager::RegisterComponent(DM::CLSID_DMWFCreator, "Duskmere.dll",
                                                        &WorkflowComponents::CreateCreator);

}  // namespace duskmere::workflow
