// The values an enumerated property allows: the store's enumerated values of its setting,
// with the catalogue's display names. Read afresh on every call.
#pragma once

#include "ComObject.h"
#include "ConverterSettings.h"
#include "DMConverters.h"

namespace duskmere::converters {

class EnumValues final : public TComObject<DM::IDMConverterEnum> {
 public:
  using Interface = DM::IDMConverterEnum;
  explicit EnumValues(HSETTING node) : m_node(node) {}

  STDMETHODIMP GetCount(LONG* count) override;
  STDMETHODIMP GetLocalizedItem(LONG sid, LONG index, DM::IP<DM::ICVVar>* name, LONG* value, bool* enabled) override;
  STDMETHODIMP GetItem(LONG sid, LONG index, DM::IP<DM::ICVVar>* name, LONG* value, bool* enabled) override;
  STDMETHODIMP FindItem(LONG sid, const char* name, LONG* value, bool* enabled, LONG* index) override;

 private:
  HRESULT Item(LONG index, bool localized, DM::IP<DM::ICVVar>* name, LONG* value, bool* enabled);

  const HSETTING m_node;
};

}  // namespace duskmere::converters
