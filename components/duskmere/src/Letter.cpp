/*
 * Hands letters out as COM objects that answer from their own constant record, so they take no
 * page lock. Vector turns a list of records into a vector of values, one object per letter, and
 * the getters wrap the record's texts on request.
 */
#include "Letter.h"

#include "CVVector.h"
#include "ValueOps.h"

namespace duskmere {

HRESULT Letter::Vector(std::vector<LetterData> letters, DM::IP<DM::ICVVector>& vector) {
  DM::IP<DM::ICVVector> made = MakeObject<CVVector>();
  if (!made) return E_OUTOFMEMORY;
  for (LetterData& data : letters) {
    DM::IP<DM::IDMLetter> letter = MakeObject<Letter>(std::move(data));
    DM::IP<DM::ICVVar> value = letter ? ValueOps::Object(letter.get()) : DM::IP<DM::ICVVar>();
    if (!value) return E_OUTOFMEMORY;
    made->Add(value, 1);
  }
  // Set once the last letter is in, so running out of memory midway leaves the caller's vector
  // untouched.
  vector = made;
  return S_OK;
}

// The answered pointer leads into this letter's own record, so it's valid only while the letter is
// held.
STDMETHODIMP Letter::GetInfo(const DM::DMLetterInfo** info) {
  if (!info) return E_POINTER;
  *info = &m_data.info;
  return S_OK;
}

STDMETHODIMP Letter::GetGuesses(DM::IP<DM::ICVVar>* guesses, int* count) {
  if (!guesses) return E_POINTER;
  *guesses = ValueOps::Text(m_data.guesses);
  if (count) *count = static_cast<int>(m_data.guesses.size());
  return *guesses ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP Letter::GetSuggestions(DM::IP<DM::ICVVar>* suggestions, int* count) {
  if (!suggestions) return E_POINTER;
  DM::IP<DM::ICVVector> vector = MakeObject<CVVector>();
  DM::IP<DM::ICVVar> value = ValueOps::New();
  if (!vector || !value) return E_OUTOFMEMORY;
  for (const std::u16string& text : m_data.suggestions) {
    DM::IP<DM::ICVVar> item = ValueOps::Text(text);
    if (!item) return E_OUTOFMEMORY;
    vector->Add(item, 1);
  }
  // A letter without suggestions still answers a vector, an empty one, with count 0.
  value->SetAsVector(vector, 0);
  *suggestions = value;
  if (count) *count = static_cast<int>(m_data.suggestions.size());
  return S_OK;
}

STDMETHODIMP Letter::GetSpaceInfo(LONG* count, int* kind) {
  if (!count || !kind) return E_POINTER;
  *count = m_data.spaceCount;
  *kind = m_data.spaceKind;
  return S_OK;
}

}  // namespace duskmere
