/*
 * Puts the converter directory, the settings store and the page writers behind one COM component.
 * The methods check their arguments, clear the out parameters and pass the work on: lookups and
 * removal go to ConverterDirectory, loading, saving and resetting work on the store's "Converters"
 * node and so reach all converters at once, and WritePages goes to the free function of the same
 * name. The component registers its factory while the library's static objects are set up.
 */
#include "ConverterManager.h"

#include "ConverterCatalogue.h"
#include "ConverterDirectory.h"
#include "DLMManager.h"
#include "NodeList.h"

namespace duskmere::converters {
namespace {

// The length comes from the BSTR itself, not from a search for a null. Callers check Empty first,
// so null does not get here.
std::string NameOf(BSTR name) { return tav::ToUtf8(std::u16string_view(name, SysStringLen(name))); }

bool Empty(BSTR text) { return !text || SysStringLen(text) == 0; }

HRESULT ConvertersNode(HSETTING* node) { return ConverterSettings::Find("Converters", node); }

// The held pointer owns the manager during the call: if QueryInterface refuses the interface, the
// object is released on return, otherwise the caller's reference keeps it alive.
HRESULT Create(REFIID riid, void** ppv) {
  auto* manager = new (std::nothrow) ConverterManager();
  if (!manager) return E_OUTOFMEMORY;
  DM::IP<DM::IDMConverterManager> held(manager);
  return manager->QueryInterface(riid, ppv);
}

// The constant exists for its initialiser, which does the registering. Removing it as unused would
// leave the class id without a factory.
const bool g_registered = DLMManager::RegisterComponent(DM::CLSID_DMConverterManager, "Duskmere.dll", &Create);

}  // namespace

STDMETHODIMP ConverterManager::Init(LONG, LONG, DM::IP<DM::IDuskmere> hub) {
  m_hub = hub;
  return S_OK;
}

STDMETHODIMP ConverterManager::SetUILang(LONG language) {
  m_language.store(language);
  return S_OK;
}

STDMETHODIMP ConverterManager::GetConverter(BSTR name, DM::IP<DM::IDMConverter>* converter) {
  if (!converter) return E_POINTER;
  converter->clear();
  if (Empty(name)) return DISP_E_BADINDEX;
  return ConverterDirectory::Find(NameOf(name), converter);
}

STDMETHODIMP ConverterManager::GetRoot(LONG, DM::IP<DM::IDMNodeList>* list) {
  if (!list) return E_POINTER;
  list->clear();
  std::vector<DM::IP<IUnknown>> converters;
  const HRESULT hr = ConverterDirectory::List(converters);
  return FAILED(hr) ? hr : NodeList::Make(converters, list);
}

STDMETHODIMP ConverterManager::RemoveConverter(BSTR name) {
  if (Empty(name)) return DISP_E_BADINDEX;
  return ConverterDirectory::Remove(NameOf(name));
}

STDMETHODIMP ConverterManager::LoadSettings(LONG sid, BSTR file) {
  if (Empty(file)) return E_INVALIDARG;
  HSETTING node = 0;
  const HRESULT hr = ConvertersNode(&node);
  return FAILED(hr) ? hr : ConverterSettings::LoadSubtree(sid, node, file);
}

STDMETHODIMP ConverterManager::SaveSettings(LONG sid, BSTR file) {
  if (Empty(file)) return E_INVALIDARG;
  HSETTING node = 0;
  const HRESULT hr = ConvertersNode(&node);
  return FAILED(hr) ? hr : ConverterSettings::Result(kRecSettingSaveW(sid, node, file, 1, 0));
}

STDMETHODIMP ConverterManager::SetDefaults(LONG sid) {
  HSETTING node = 0;
  const HRESULT hr = ConvertersNode(&node);
  return FAILED(hr) ? hr : ConverterSettings::Result(kRecSettingSetToDefault(sid, node, 1));
}

STDMETHODIMP ConverterManager::WritePages(const OLECHAR* converter, LONG sid, const writers::DocumentView& view,
                                          const PageChoice& pages, const OLECHAR* target, BSTR* message) {
  // Cleared before the arguments are checked, so the caller can free or test the message after any
  // result.
  if (message) *message = nullptr;
  if (!converter || !target) return E_INVALIDARG;
  // The namespace is spelled out because inside the class the plain name WritePages means this
  // method.
  const writers::WriteResult result =
      converters::WritePages(tav::ToUtf8(converter), sid, view, pages, tav::ToUtf8(target));
  if (!result.Ok() && message) *message = SysAllocString(tav::ToUtf16(result.message).c_str());
  return result.code;
}

}  // namespace duskmere::converters
