// The display texts of a component or an information tag ("title", "explanation"). The texts
// are English whatever language is asked for; no bitmaps are held.
#pragma once

#include <map>
#include <string>

#include "../ComObject.h"
#include "DMWorkflow.h"

namespace duskmere::workflow {

class WFResources final : public TComObject<DM::IDMResources> {
 public:
  using Interface = DM::IDMResources;
  WFResources(std::u16string title, std::u16string explanation);

  STDMETHODIMP SetLanguage(LONG language) override;
  STDMETHODIMP GetText(const char* name, DM::IP<DM::ICVVar>* text) override;
  STDMETHODIMP GetBitmap(const char* name, HBITMAP* bitmap) override;

 private:
  const std::u16string m_title;
  const std::u16string m_explanation;
};

}  // namespace duskmere::workflow
