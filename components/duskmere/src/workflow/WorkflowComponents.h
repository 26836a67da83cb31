// The component service's creators of the workflow components, registered with it when the
// module loads.
#pragma once

#include "DMWorkflow.h"

namespace duskmere::workflow {

class WorkflowComponents {
 public:
  // CLSID_DMWorkflow: the workflow-file component, a new description or a processor.
  static HRESULT CreateModule(REFIID riid, void** ppv);
  // CLSID_DMWFCreator: the workflow manager and instant-workflow creator.
  static HRESULT CreateCreator(REFIID riid, void** ppv);
};

}  // namespace duskmere::workflow
