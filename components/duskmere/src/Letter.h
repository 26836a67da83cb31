// One letter of a page as handed out: its own copy of the letter's data.
#pragma once

#include "ComObject.h"
#include "DMZones.h"
#include "PageResults.h"

namespace duskmere {

class Letter final : public TComObject<DM::IDMLetter> {
 public:
  using Interface = DM::IDMLetter;
  explicit Letter(LetterData data) : m_data(std::move(data)) {}

  // A vector of object values, one new letter per entry.
  static HRESULT Vector(std::vector<LetterData> letters, DM::IP<DM::ICVVector>& vector);

  STDMETHODIMP GetInfo(const DM::DMLetterInfo** info) override;
  STDMETHODIMP GetGuesses(DM::IP<DM::ICVVar>* guesses, int* count) override;
  STDMETHODIMP GetSuggestions(DM::IP<DM::ICVVar>* suggestions, int* count) override;
  STDMETHODIMP GetSpaceInfo(LONG* count, int* kind) override;

 private:
  const LetterData m_data;
};

}  // namespace duskmere
