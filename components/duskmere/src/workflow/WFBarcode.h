// Cover sheets of user-defined workflows: an A4 page image at 200 dpi whose QR code holds
// the workflow file's name and, on a second line, its friendly name ("fname"), written as
// PNG. A scanned sheet names the workflow its pages belong to.
#pragma once

#include <string>

#include "../ComObject.h"
#include "DMWorkflow.h"

namespace duskmere::workflow {

class WFBarcode final : public TComObject<DM::IDMWFBarcode> {
 public:
  using Interface = DM::IDMWFBarcode;

  STDMETHODIMP Init(DM::IP<DM::IDuskmere> environment, DM::IP<DM::IDMWorkflow> workflow, LONG reserved) override;
  STDMETHODIMP IsCompatible(const OLECHAR* workflowFile, bool* compatible) override;
  STDMETHODIMP Print(const OLECHAR* workflowFile) override;
  STDMETHODIMP Save(const OLECHAR* workflowFile, OLECHAR* buffer, ULONG size) override;

  // The text of a workflow's code: its file name, a newline, its friendly name.
  static HRESULT CodeText(const std::u16string& workflowFile, std::string& text);
  // The sheet as PNG bytes.
  static HRESULT Sheet(const std::string& text, std::string& png);

 private:
  bool m_ready = false;
};

}  // namespace duskmere::workflow
