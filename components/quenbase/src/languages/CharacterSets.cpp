/*
 * Decides which characters the engine supports and which the current session has enabled. The
 * constructor builds the set of common characters, one set per language and the union of them all,
 * and freezes them, after which they are just read. ChrConvUnicode2Internal asks the union,
 * whatever the session; ChrIsEnabled fetches the current session's language flags, asks the sets
 * of those languages and then falls back on the session's additional characters.
 */
#include "CharacterSets.h"

#include <unicode/ulocdata.h>

#include "EngineState.h"
#include "Quenbase.h"
#include "SessionValues.h"

namespace quenbase {
namespace {

constexpr int32_t kLatinGroup = 2, kBasicGroup = 1;

icu::UnicodeSet Exemplars(const char* locale) {
  icu::UnicodeSet set;
  if (!*locale) return set;
  UErrorCode status = U_ZERO_ERROR;
  ULocaleData* data = ulocdata_open(locale, &status);
  if (U_FAILURE(status) || !data) return set;
  USet* exemplars = ulocdata_getExemplarSet(data, nullptr, USET_CASE_INSENSITIVE, ULOCDATA_ES_STANDARD, &status);
  // Locale data that fell back to the root locale holds no letters of the language.
  if (U_SUCCESS(status) && exemplars && status != U_USING_DEFAULT_WARNING)
    set = *icu::UnicodeSet::fromUSet(exemplars);
  // The letters were copied into set by value, so the ICU objects can be closed here, on success
  // and on failure alike.
  if (exemplars) uset_close(exemplars);
  ulocdata_close(data);
  // Adds the other case of each letter, é bringing É. An empty set stays empty, which is how the
  // constructor knows that it needs the basic Latin letters.
  set.closeOver(USET_CASE_INSENSITIVE);
  return set;
}

}  // namespace

const CharacterSets& CharacterSets::Instance() {
  static const CharacterSets sets;
  return sets;
}

CharacterSets::CharacterSets() {
  m_common.add(u'0', u'9');
  // Runs from '!' to '~' and leaves letters to the languages: '-' goes in, 'A' does not, and the
  // space (0x20) lies before the range.
  for (char16_t c = 0x21; c < 0x7F; ++c)
    if (!(c >= u'0' && c <= u'9') && !(c >= u'A' && c <= u'Z') && !(c >= u'a' && c <= u'z')) m_common.add(c);
  m_all.addAll(m_common);  // a copy of a frozen set would stay frozen
  m_common.freeze();
  m_languages.resize(kLanguageCount);
  for (int language = 0; language < kLanguageCount; ++language) {
    LANGUAGE_INFO info;
    kRecGetLanguageInfo(language, &info);
    // The two-letter code is preferred; the three-letter one serves languages that have no shorter
    // code.
    icu::UnicodeSet set = Exemplars(*info.iso639_1 ? info.iso639_1 : info.iso639_3);
    if (set.isEmpty() && (info.group == kLatinGroup || info.group == kBasicGroup)) {
      set.add(u'A', u'Z');
      set.add(u'a', u'z');
    }
    set.freeze();
    m_all.addAll(set);
    m_languages[language] = std::move(set);
  }
  m_all.freeze();
}

// flags must hold kLanguageCount entries, and a value other than 1 counts as off.
bool CharacterSets::Allowed(char16_t c, const unsigned int* flags) const {
  if (m_common.contains(c)) return true;
  for (int language = 0; language < kLanguageCount; ++language)
    if (flags[language] == 1 && m_languages[language].contains(c)) return true;
  return false;
}

}  // namespace quenbase

RECERR ChrConvUnicode2Internal(WCHAR unicode, WCHAR* internal) {
  using namespace quenbase;
  if (!internal || !CharacterSets::Instance().Supported(unicode)) return API_PARAMETER_ERR;
  *internal = unicode;
  return REC_OK;
}

// The enabled languages' characters and the collection's own additional characters
// ("Kernel.Languages.Plus").
int ChrIsEnabled(WCHAR internal) {
  using namespace quenbase;
  int sid = 0;
  unsigned int flags[kLanguageCount];
  // Without a readable session no character counts as enabled, not even a digit.
  if (kGetSID(&sid) != REC_OK || kRecGetLanguages(sid, flags) != REC_OK) return 0;
  if (CharacterSets::Instance().Allowed(internal, flags)) return 1;
  std::u16string plus;
  return GetSessionUText(sid, "Kernel.Languages.Plus", plus) == REC_OK && plus.find(internal) != std::u16string::npos;
}

RECERR kGetSID(int* sid) {
  if (!sid) return quenbase::API_PARAMETER_ERR;
  *sid = quenbase::EngineState::CurrentSession();
  return quenbase::REC_OK;
}
