// The workflow-file component: writes a description's steps, objects and metadata as UTF-8
// text and reads them back (docs/workflow.md has the format). Only the step and object
// classes the hub registers are read; any other class makes the file unreadable.
#pragma once

#include <string>

#include "../ComObject.h"
#include "WFDescription.h"

namespace duskmere::workflow {

class WorkflowFile final : public TComObject<DM::IDMWorkflow> {
 public:
  using Interface = DM::IDMWorkflow;

  STDMETHODIMP Init(DM::IP<DM::IDuskmere> environment, LONG reserved, bool events) override;
  STDMETHODIMP Load(const OLECHAR* file, DM::IP<IUnknown>* object, DM::IP<DM::IDMWFDescription>* description,
                    LONG flags) override;
  STDMETHODIMP Save(const OLECHAR* file, DM::IP<DM::IDMWFDescription> description, DM::IP<IUnknown>* object,
                    LONG flags, bool userDefined) override;
  STDMETHODIMP Close() override;

  // The text of a description, and a description read from text.
  static HRESULT Write(WFDescription& description, std::string& text);
  static HRESULT Read(const std::string& text, WFDescription& description);

 private:
  DM::IP<DM::IDuskmere> m_environment;
  bool m_events = true;
};

}  // namespace duskmere::workflow
