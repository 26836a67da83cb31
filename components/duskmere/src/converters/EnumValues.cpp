/*
 * Answers questions about the allowed values of one setting node. Every call reads the entries
 * from the store again and keeps none, so an index holds only while the store's list stays the
 * same. Both item getters share Item and differ only in which name they ask for.
 */
#include "EnumValues.h"

#include "ConverterCatalogue.h"
#include "ValueOps.h"

namespace duskmere::converters {

STDMETHODIMP EnumValues::GetCount(LONG* count) {
  if (!count) return E_POINTER;
  std::vector<ConverterSettings::EnumEntry> entries;
  // A failed read still sets the count to 0, so a loop over it does nothing.
  const HRESULT hr = ConverterSettings::EnumEntries(m_node, entries);
  *count = SUCCEEDED(hr) ? static_cast<LONG>(entries.size()) : 0;
  return hr;
}

HRESULT EnumValues::Item(LONG index, bool localized, DM::IP<DM::ICVVar>* name, LONG* value, bool* enabled) {
  if (!name || !value || !enabled) return E_POINTER;
  std::vector<ConverterSettings::EnumEntry> entries;
  const HRESULT hr = ConverterSettings::EnumEntries(m_node, entries);
  if (FAILED(hr)) return hr;
  // With three entries, 0 to 2 pass while 3 and -1 are refused, leaving the outputs untouched.
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) return DISP_E_BADINDEX;
  const auto& entry = entries[static_cast<size_t>(index)];
  *name = localized ? ValueOps::Text(ConverterCatalogue::ValueDisplayName(entry.name))
                    : ValueOps::TextA(entry.name.c_str());
  if (!*name) return E_OUTOFMEMORY;
  *value = entry.value;
  *enabled = true;
  return S_OK;
}

STDMETHODIMP EnumValues::GetLocalizedItem(LONG, LONG index, DM::IP<DM::ICVVar>* name, LONG* value, bool* enabled) {
  return Item(index, true, name, value, enabled);
}

STDMETHODIMP EnumValues::GetItem(LONG, LONG index, DM::IP<DM::ICVVar>* name, LONG* value, bool* enabled) {
  return Item(index, false, name, value, enabled);
}

STDMETHODIMP EnumValues::FindItem(LONG, const char* name, LONG* value, bool* enabled, LONG* index) {
  if (!name || !value || !enabled || !index) return E_POINTER;
  size_t found = 0;
  int number = 0;
  // The outputs are written only after a match, so an unknown name leaves them as they were.
  const HRESULT hr = ConverterSettings::FindEnumEntry(m_node, name, &found, &number);
  if (FAILED(hr)) return hr;
  *value = number;
  *enabled = true;
  *index = static_cast<LONG>(found);
  return S_OK;
}

}  // namespace duskmere::converters
