// One property of a converter (or the group at the root of its properties): a node of the
// setting store below the converter's node, with its path below that node ("Pdf.Password";
// empty for the root). Values are read and written in the session each call names.
#pragma once

#include <string>

#include "ComObject.h"
#include "ConverterSettings.h"
#include "DMConverters.h"

namespace duskmere::converters {

class PropertyNode final : public TComObject<DM::IDMConverterProperty> {
 public:
  using Interface = DM::IDMConverterProperty;
  PropertyNode(HSETTING node, std::string path, std::u16string displayName)
      : m_node(node), m_path(std::move(path)), m_displayName(std::move(displayName)) {}

  // The property of a dotted path below the converter's node (empty: the root).
  static HRESULT Make(HSETTING converter, const std::string& path, const std::u16string& rootName,
                      DM::IP<DM::IDMConverterProperty>* property);

  STDMETHODIMP GetFullName(DM::IP<DM::ICVVar>* name) override;
  STDMETHODIMP GetDisplayName(DM::IP<DM::ICVVar>* name) override;
  STDMETHODIMP GetType(LONG* kind) override;
  STDMETHODIMP GetCategory(LONG sid, LONG* category) override;
  STDMETHODIMP IsEnabled(LONG sid, bool* enabled) override;
  STDMETHODIMP IsVisible(LONG sid, bool* visible) override;
  STDMETHODIMP GetValue(LONG sid, DM::IP<DM::ICVVar>* value) override;
  STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
  STDMETHODIMP SetValue(LONG sid, DM::IP<DM::ICVVar> value) override;
  STDMETHODIMP GetEnumValues(DM::IP<DM::IDMConverterEnum>* values) override;
  STDMETHODIMP Reserved12() override { return E_NOTIMPL; }
  STDMETHODIMP GetChildNodes(DM::IP<DM::IDMNodeList>* children) override;
  STDMETHODIMP Reserved14() override { return E_NOTIMPL; }
  STDMETHODIMP GetChild(BSTR name, DM::IP<DM::IDMConverterProperty>* child) override;

 private:
  std::string ChildPath(const std::string& name) const { return m_path.empty() ? name : m_path + "." + name; }
  HRESULT MakeChild(HSETTING node, DM::IP<DM::IDMConverterProperty>* child) const;

  const HSETTING m_node;
  const std::string m_path;
  const std::u16string m_displayName;
};

}  // namespace duskmere::converters
