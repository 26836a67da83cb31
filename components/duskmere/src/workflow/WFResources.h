// The display texts of a component or an information tag ("title", "explanation"), and for
// a step's component its 16x16 icon ("icon" and "icon_mask", drawn on each request). The
// texts are English whatever language is asked for.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "../ComObject.h"
#include "DMWorkflow.h"

namespace duskmere::workflow {

class WFResources final : public TComObject<DM::IDMResources> {
 public:
  using Interface = DM::IDMResources;
  // Without an icon colour the resources hold no bitmaps.
  WFResources(std::u16string title, std::u16string explanation, std::optional<DWORD> iconColour = std::nullopt);

  STDMETHODIMP SetLanguage(LONG language) override;
  STDMETHODIMP GetText(const char* name, DM::IP<DM::ICVVar>* text) override;
  STDMETHODIMP GetBitmap(const char* name, HBITMAP* bitmap) override;

 private:
  static constexpr LONG kIconSide = 16;
  const std::u16string m_title;
  const std::u16string m_explanation;
  const std::optional<DWORD> m_iconColour;
};

}  // namespace duskmere::workflow
