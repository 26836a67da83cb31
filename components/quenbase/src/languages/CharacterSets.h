// The characters each language of the engine writes: the exemplar characters of the
// language's locale in both cases, or the basic Latin letters for a Latin language the
// locale data does not know. Built once, on first use.
#pragma once

#include <memory>
#include <vector>

#include <unicode/uniset.h>

namespace quenbase {

class CharacterSets {
 public:
  static const CharacterSets& Instance();

  // Any language writes it, or it is a digit or punctuation.
  bool Supported(char16_t c) const { return m_all.contains(c); }
  // A language whose flag is 1 writes it, or it is a digit or punctuation.
  bool Allowed(char16_t c, const unsigned int* flags) const;

 private:
  CharacterSets();

  icu::UnicodeSet m_common;  // ASCII digits and punctuation
  std::vector<icu::UnicodeSet> m_languages;
  icu::UnicodeSet m_all;
};

}  // namespace quenbase
