/*
 * Serves one converter's names, properties, child list and settings to COM callers. The object
 * keeps only its identity and finds the store node again by name on each call that needs it, so it
 * holds no handle that could go stale when a copy is removed. Settings go through
 * ConverterSettings, properties through PropertyNode, parents and copies through
 * ConverterDirectory. The child converters are kept as one text setting, which ListText writes and
 * GetChildConverters parses, so the two must agree on its format.
 */
#include "ConverterNode.h"

#include "CVMap.h"
#include "ConverterDirectory.h"
#include "PropertyNode.h"
#include "ValueOps.h"

namespace duskmere::converters {
namespace {

bool EmptyName(BSTR file) { return !file || SysStringLen(file) == 0; }

// The text of a value holding wide or narrow text.
std::u16string TextOf(DM::ICVVar* value) {
  // Narrow text is converted here, and any other value is left to ValueOps. A null narrow pointer
  // counts as empty text.
  const char* narrow = nullptr;
  LONG type = DM::CVT_EMPTY;
  if (value && SUCCEEDED(value->GetType(&type)) && type == DM::CVT_STRINGA && SUCCEEDED(value->GetAsStringA(&narrow)))
    return tav::ToUtf16(narrow ? narrow : "");
  return ValueOps::TextOf(value);
}

// The text of a child-converter list: a line "name=path" per entry.
HRESULT ListText(DM::ICVC_Map* children, std::u16string& text) {
  DM::IP<DM::ICVIter> it;
  HRESULT hr = children->GetIterator(&it);
  if (FAILED(hr) || !it) return FAILED(hr) ? hr : E_FAIL;
  for (; it->IsEnd() == S_OK; it->Next()) {
    DM::IP<DM::ICVVar> key, value;
    hr = it->GetName(&key);
    if (SUCCEEDED(hr)) hr = it->GetValue(&value);
    if (FAILED(hr)) return hr;
    const std::u16string name = TextOf(key.get());
    const std::u16string path = TextOf(value.get());
    // The list has no escaping, so whatever would break it up on reading is refused. A name may
    // hold neither "=" nor a line break, but a path may hold "=", because the reader splits at the
    // first one: "A=x=y" gives the name "A" and the path "x=y".
    if (name.empty() || name.find_first_of(u"=\n") != std::u16string::npos || path.find(u'\n') != std::u16string::npos)
      return E_INVALIDARG;
    text += name + u"=" + path + u"\n";
  }
  return S_OK;
}

}  // namespace

STDMETHODIMP ConverterNode::GetName(DM::IP<DM::ICVVar>* name) {
  if (!name) return E_POINTER;
  *name = ValueOps::Text(tav::ToUtf16(m_identity.name));
  return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP ConverterNode::IsOriginal(bool* original) {
  if (!original) return E_POINTER;
  *original = m_identity.original();
  return S_OK;
}

// An original has no parent and answers E_FAIL. The parent is looked up by name at the time of the
// call, so it may be gone by then.
STDMETHODIMP ConverterNode::GetParent(DM::IP<DM::IDMConverter>* parent) {
  if (!parent) return E_POINTER;
  parent->clear();
  return m_identity.original() ? E_FAIL : ConverterDirectory::Find(m_identity.parent, parent);
}

STDMETHODIMP ConverterNode::GetDisplayName(DM::IP<DM::ICVVar>* name) {
  if (!name) return E_POINTER;
  *name = ValueOps::Text(m_identity.displayName);
  return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP ConverterNode::GetPropertyNode(const OLECHAR* path, DM::IP<DM::IDMConverterProperty>* node) {
  if (!node) return E_POINTER;
  node->clear();
  HSETTING converter = 0;
  HRESULT hr = Node(&converter);
  if (FAILED(hr)) return hr;
  // Null, the empty path and "." all become the empty relative name, which stands for the
  // converter's own node.
  const std::u16string_view given = path ? path : u"";
  const std::string relative = given == u"." ? std::string() : tav::ToUtf8(given);
  return PropertyNode::Make(converter, relative, m_identity.displayName, node);
}

// Stricter than GetPropertyNode: an empty name is an error here, and "." is passed on as it is.
STDMETHODIMP ConverterNode::GetProperty(BSTR name, DM::IP<DM::IDMConverterProperty>* node) {
  if (!node) return E_POINTER;
  node->clear();
  if (EmptyName(name)) return E_INVALIDARG;
  HSETTING converter = 0;
  HRESULT hr = Node(&converter);
  if (FAILED(hr)) return hr;
  return PropertyNode::Make(converter, tav::ToUtf8(std::u16string_view(name, SysStringLen(name))),
                            m_identity.displayName, node);
}

// Parses the stored text into a new map, which is handed out only when complete, so after a
// failure the caller's pointer stays cleared.
STDMETHODIMP ConverterNode::GetChildConverters(LONG sid, DM::IP<DM::ICVC_Map>* children) {
  if (!children) return E_POINTER;
  children->clear();
  std::u16string text;
  HRESULT hr = ConverterSettings::GetWide(sid, ChildConvertersName(), text);
  if (FAILED(hr)) return hr;
  DM::IP<DM::ICVC_Map> map = MakeObject<CVMap>();
  if (!map) return E_OUTOFMEMORY;
  for (size_t begin = 0; begin < text.size();) {
    size_t end = text.find(u'\n', begin);
    // The last line may lack its line break and then runs to the end of the text. With "A=x\nB=y"
    // the first line is 0 to 3, the next starts at 4 and ends at 7, and begin becomes 8, which
    // ends the loop.
    if (end == std::u16string::npos) end = text.size();
    const std::u16string_view line(text.data() + begin, end - begin);
    const size_t equals = line.find(u'=');
    // A line without "=" is skipped, not reported, so one damaged line does not hide the others.
    if (equals != std::u16string_view::npos) {
      const std::string key = tav::ToUtf8(line.substr(0, equals));
      hr = map->InsertAt(key.c_str(), ValueOps::Text(line.substr(equals + 1)), 1, 1);
      if (FAILED(hr)) return hr;
    }
    begin = end + 1;
  }
  *children = map;
  return S_OK;
}

// The whole text is built before anything is stored, so one bad entry leaves the session's old
// list as it was.
STDMETHODIMP ConverterNode::SetChildConverters(LONG sid, DM::IP<DM::ICVC_Map> children) {
  if (!children) return E_INVALIDARG;
  std::u16string text;
  const HRESULT hr = ListText(children.get(), text);
  return FAILED(hr) ? hr : ConverterSettings::SetWide(sid, ChildConvertersName(), text);
}

STDMETHODIMP ConverterNode::SaveSettings(LONG sid, BSTR file) {
  if (EmptyName(file)) return E_INVALIDARG;
  HSETTING node = 0;
  HRESULT hr = Node(&node);
  return FAILED(hr) ? hr : ConverterSettings::Result(kRecSettingSaveW(sid, node, file, 1, 0));
}

STDMETHODIMP ConverterNode::LoadSettings(LONG sid, BSTR file) {
  if (EmptyName(file)) return E_INVALIDARG;
  HSETTING node = 0;
  HRESULT hr = Node(&node);
  return FAILED(hr) ? hr : ConverterSettings::LoadSubtree(sid, node, file);
}

STDMETHODIMP ConverterNode::LoadDefaults(LONG sid) {
  HSETTING node = 0;
  HRESULT hr = Node(&node);
  return FAILED(hr) ? hr : ConverterSettings::Result(kRecSettingSetToDefault(sid, node, 1));
}

// Copies the values of this converter's subtree from one session to another. The third argument is
// ignored.
STDMETHODIMP ConverterNode::CopySettings(LONG sourceSid, LONG targetSid, LONG) {
  HSETTING node = 0;
  HRESULT hr = Node(&node);
  return FAILED(hr) ? hr : ConverterSettings::Result(kRecSettingCopyValues(node, sourceSid, targetSid, 1));
}

// Passes the whole identity, so the writer carries over to the copy. No session takes part: the
// copy's defaults come from the engine's collection 0, not from values changed in a session.
STDMETHODIMP ConverterNode::Clone(BSTR name, DM::IP<DM::IDMConverter>* copy) {
  if (!copy) return E_POINTER;
  copy->clear();
  if (EmptyName(name)) return E_INVALIDARG;
  return ConverterDirectory::Clone(m_identity, std::u16string_view(name, SysStringLen(name)), copy);
}

}  // namespace duskmere::converters
