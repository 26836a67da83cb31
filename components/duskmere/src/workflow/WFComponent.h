// The component behind a step or a workflow object: its class, its display texts and, for a
// step, the colour of its icon.
#pragma once

#include <optional>
#include <string>

#include "../ComObject.h"
#include "DMWorkflow.h"

namespace duskmere::workflow {

class WFComponent final : public TComObject<DM::IDMComponent> {
 public:
  using Interface = DM::IDMComponent;
  WFComponent(const CLSID& clsid, std::u16string title, std::u16string explanation,
              std::optional<DWORD> iconColour = std::nullopt);

  STDMETHODIMP GetClassInfo(LONG* reserved, const GUID** clsid) override;
  STDMETHODIMP GetResources(DM::IP<DM::IDMResources>* resources) override;

  // The component of a workflow object class (its title names the kind of object).
  static DM::IP<DM::IDMComponent> ForObject(const CLSID& objectClass);

 private:
  const CLSID m_class;
  const std::u16string m_title;
  const std::u16string m_explanation;
  const std::optional<DWORD> m_iconColour;
};

}  // namespace duskmere::workflow
