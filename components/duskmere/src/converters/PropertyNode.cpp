/*
 * Presents one setting node as a property and turns calls into queries on the setting store
 * through its handle. Make builds the first object from a converter's node; GetChild and
 * GetChildNodes build further ones below it, each with a longer dotted path that serves to look up
 * its display name. Types and values are not cached, so a node deleted from the store makes the
 * next query fail, while GetDisplayName still answers from the text fixed at construction.
 */
#include "PropertyNode.h"

#include "ConverterCatalogue.h"
#include "EnumValues.h"
#include "NodeList.h"
#include "ValueOps.h"

namespace duskmere::converters {

HRESULT PropertyNode::Make(HSETTING converter, const std::string& path, const std::u16string& rootName,
                           DM::IP<DM::IDMConverterProperty>* property) {
  if (!property) return E_POINTER;
  property->clear();
  HSETTING node = converter;
  if (!path.empty()) {
    // Only properties: the manager's own settings below a converter are not reached.
    HRESULT hr = ConverterSettings::Find(converter, path, &node);
    // A hidden setting gives the same answer as a missing one, so the caller cannot tell them
    // apart.
    if (FAILED(hr) || ConverterSettings::HasFlag(node, quenbase::STSFLG_HIDDEN)) return DISP_E_BADINDEX;
  }
  // The root has no path to look up in the catalogue, so it shows the name passed in.
  const std::u16string display = path.empty() ? rootName : ConverterCatalogue::PropertyDisplayName(path);
  *property = MakeObject<PropertyNode>(node, path, display);
  return *property ? S_OK : E_OUTOFMEMORY;
}

HRESULT PropertyNode::MakeChild(HSETTING node, DM::IP<DM::IDMConverterProperty>* child) const {
  const std::string full = ConverterSettings::FullName(node);
  // Keeps what follows the last dot: a full name ending in "Pdf.Password" gives "Password", which
  // ChildPath joins to this node's path "Pdf" again. Without a dot, npos + 1 wraps to 0 and the
  // whole name is kept.
  const std::string name = full.substr(full.rfind('.') + 1);
  const std::string path = ChildPath(name);
  *child = MakeObject<PropertyNode>(node, path, ConverterCatalogue::PropertyDisplayName(path));
  return *child ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP PropertyNode::GetFullName(DM::IP<DM::ICVVar>* name) {
  if (!name) return E_POINTER;
  const std::string full = ConverterSettings::FullName(m_node);
  if (full.empty()) return DISP_E_BADINDEX;  // the converter was removed
  *name = ValueOps::TextA(full.c_str());
  return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP PropertyNode::GetDisplayName(DM::IP<DM::ICVVar>* name) {
  if (!name) return E_POINTER;
  *name = ValueOps::Text(m_displayName);
  return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP PropertyNode::GetType(LONG* kind) {
  if (!kind) return E_POINTER;
  return ConverterSettings::Kind(m_node, kind);
}

STDMETHODIMP PropertyNode::GetCategory(LONG, LONG* category) {
  if (!category) return E_POINTER;
  // The category is filled in even when this query fails, so callers must go by the result.
  LONG kind = 0;
  const HRESULT hr = ConverterSettings::Kind(m_node, &kind);  // also proves the node is there
  *category = ConverterSettings::HasFlag(m_node, quenbase::STSFLG_ENCRYPT) ? DM::DMPC_PASSWORD : DM::DMPC_GENERAL;
  return hr;
}

STDMETHODIMP PropertyNode::IsEnabled(LONG, bool* enabled) {
  if (!enabled) return E_POINTER;
  LONG kind = 0;
  // Enabled means only that the node still answers with a kind; the session plays no part.
  // IsVisible follows the same rule.
  const HRESULT hr = ConverterSettings::Kind(m_node, &kind);
  *enabled = SUCCEEDED(hr);
  return hr;
}

STDMETHODIMP PropertyNode::IsVisible(LONG, bool* visible) {
  if (!visible) return E_POINTER;
  LONG kind = 0;
  const HRESULT hr = ConverterSettings::Kind(m_node, &kind);
  *visible = SUCCEEDED(hr);
  return hr;
}

STDMETHODIMP PropertyNode::GetValue(LONG sid, DM::IP<DM::ICVVar>* value) {
  if (!value) return E_POINTER;
  value->clear();
  LONG kind = 0;
  HRESULT hr = ConverterSettings::Kind(m_node, &kind);
  if (FAILED(hr)) return hr;
  DM::IP<DM::ICVVar> made = ValueOps::New();
  if (!made) return E_OUTOFMEMORY;
  // Reads into a fresh value, so a failed read leaves the caller's pointer null instead of partly
  // filled.
  hr = ConverterSettings::Read(sid, m_node, kind, made.get());
  if (SUCCEEDED(hr)) *value = made;
  return hr;
}

STDMETHODIMP PropertyNode::SetValue(LONG sid, DM::IP<DM::ICVVar> value) {
  LONG kind = 0;
  // The kind is looked up before each write because Write needs it to store the value; a deleted
  // node fails here, before anything is stored.
  HRESULT hr = ConverterSettings::Kind(m_node, &kind);
  return FAILED(hr) ? hr : ConverterSettings::Write(sid, m_node, kind, value.get());
}

STDMETHODIMP PropertyNode::GetEnumValues(DM::IP<DM::IDMConverterEnum>* values) {
  if (!values) return E_POINTER;
  values->clear();
  LONG kind = 0;
  HRESULT hr = ConverterSettings::Kind(m_node, &kind);
  // S_FALSE counts as success but comes with a null pointer, so callers must test the pointer as
  // well as the result.
  if (FAILED(hr) || kind != DM::DMPK_ENUM) return FAILED(hr) ? hr : S_FALSE;  // no list
  *values = MakeObject<EnumValues>(m_node);
  return *values ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP PropertyNode::GetChildNodes(DM::IP<DM::IDMNodeList>* children) {
  if (!children) return E_POINTER;
  std::vector<HSETTING> nodes;
  HRESULT hr = ConverterSettings::Properties(m_node, nodes);
  if (FAILED(hr)) return hr;
  // Holds a reference to each child until the list has wrapped it. One child that cannot be made
  // fails the whole call, so no shortened list is returned.
  std::vector<DM::IP<IUnknown>> objects;
  for (HSETTING node : nodes) {
    DM::IP<DM::IDMConverterProperty> child;
    hr = MakeChild(node, &child);
    if (FAILED(hr)) return hr;
    objects.emplace_back(child.get());
  }
  return NodeList::Make(objects, children);
}

STDMETHODIMP PropertyNode::GetChild(BSTR name, DM::IP<DM::IDMConverterProperty>* child) {
  if (!child) return E_POINTER;
  child->clear();
  if (!name || !*name) return E_INVALIDARG;
  const std::string relative = tav::ToUtf8(std::u16string_view(name, SysStringLen(name)));
  HSETTING node = 0;
  // The failure test comes first because node is still 0 when nothing was found.
  if (FAILED(ConverterSettings::Find(m_node, relative, &node)) || ConverterSettings::HasFlag(node, quenbase::STSFLG_HIDDEN))
    return DISP_E_BADINDEX;
  const std::string path = ChildPath(relative);
  *child = MakeObject<PropertyNode>(node, path, ConverterCatalogue::PropertyDisplayName(path));
  return *child ? S_OK : E_OUTOFMEMORY;
}

}  // namespace duskmere::converters

