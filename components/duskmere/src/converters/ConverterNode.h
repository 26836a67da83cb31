// One converter: a catalogue converter or a copy of one, by its name (its node in the
// setting store). Its properties and settings are the store's, read afresh on every call.
#pragma once

#include <string>

#include "ComObject.h"
#include "ConverterSettings.h"
#include "DMConverters.h"

namespace duskmere::converters {

struct ConverterIdentity {
  std::string name;           // "Converters.Text.TXT", "Converters.User.<name>"
  std::u16string displayName;
  std::string parent;         // a copy's source; empty for an original
  std::string writer;         // the catalogue converter whose writer writes this one
  bool original() const { return parent.empty(); }
};

class ConverterNode final : public TComObject<DM::IDMConverter> {
 public:
  using Interface = DM::IDMConverter;
  explicit ConverterNode(ConverterIdentity identity) : m_identity(std::move(identity)) {}

  const ConverterIdentity& Identity() const { return m_identity; }

  STDMETHODIMP GetName(DM::IP<DM::ICVVar>* name) override;
  STDMETHODIMP Reserved2() override { return E_NOTIMPL; }
  STDMETHODIMP IsOriginal(bool* original) override;
  STDMETHODIMP GetParent(DM::IP<DM::IDMConverter>* parent) override;
  STDMETHODIMP GetDisplayName(DM::IP<DM::ICVVar>* name) override;
  STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
  STDMETHODIMP GetPropertyNode(const OLECHAR* path, DM::IP<DM::IDMConverterProperty>* node) override;
  STDMETHODIMP GetProperty(BSTR name, DM::IP<DM::IDMConverterProperty>* node) override;
  STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
  STDMETHODIMP GetChildConverters(LONG sid, DM::IP<DM::ICVC_Map>* children) override;
  STDMETHODIMP SetChildConverters(LONG sid, DM::IP<DM::ICVC_Map> children) override;
  STDMETHODIMP SaveSettings(LONG sid, BSTR file) override;
  STDMETHODIMP LoadSettings(LONG sid, BSTR file) override;
  STDMETHODIMP LoadDefaults(LONG sid) override;
  STDMETHODIMP CopySettings(LONG sourceSid, LONG targetSid, LONG flags) override;
  STDMETHODIMP Clone(BSTR name, DM::IP<DM::IDMConverter>* copy) override;
  STDMETHODIMP Reserved18() override { return E_NOTIMPL; }
  STDMETHODIMP PrepareProperties() override { return S_OK; }

 private:
  HRESULT Node(HSETTING* node) const { return ConverterSettings::Find(m_identity.name, node); }
  std::string ChildConvertersName() const { return m_identity.name + ".ChildConverters"; }

  const ConverterIdentity m_identity;
};

}  // namespace duskmere::converters
