// The engine's fixed description of its 125 languages, the lookup of a language by name or
// code, and the user-interface language.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "EngineState.h"
#include "Quenbase.h"

namespace quenbase {
namespace {

// BASIC_LANGUAGE_CHARSET
constexpr int32_t OTH = 0, BAS = 1, LAT = 2, GRE = 4, CYR = 8, ASN = 16, RTL = 32;
// CONTINENT
constexpr int32_t EUR = 1, ASI = 2, AFR = 4, OCE = 8, LAM = 16, NAM = 32, INT = 64, EURASIA = 3, EURNAM = 33,
                  EURLAM = 17, WORLD = 127;
// RM_FLAGS combinations
constexpr uint32_t FULL = 9982, LATIN = 9980, BASIC = 9844, ASIAN = 17456;

// One row of the table. Its position in the table is the language's number, so the order of the
// rows matters as much as their content. An empty string means that the language has no such code
// here.
struct Language {
  // Exactly one of the character set bits above in each row.
  int32_t group;
  // A sum of continent bits: EURNAM is 1 + 32 = 33, and WORLD is all seven bits, 127.
  int32_t continent;
  // English name, the only text that Tinpo and Tun can be found by, as their codes are empty.
  const char* name;
  // Two-letter code, which need not be unique: "pt", "sr" and "zh" each stand in two rows.
  const char* iso1;
  // The bibliographic three-letter code, which can differ from iso3: German has "ger" here and
  // "deu" there.
  const char* iso2b;
  const char* iso3;
  // Three-letter Windows abbreviation. It separates variants that share their ISO codes, such as
  // PTG and PTB, and is also the code of the user-interface language.
  const char* win;
  // Windows language identifier; 0 in the rows where win is empty.
  uint16_t winLangId;
  // One of the flag sets above, handed out unchanged by kRecGetLanguageInfo.
  uint32_t modules;
};

// In LANGUAGES order, 0 to 124.
constexpr Language kLanguages[] = {
    {BAS, WORLD, "English", "en", "eng", "eng", "ENU", 0x0409, FULL},
    {LAT, EUR, "German", "de", "ger", "deu", "DEU", 0x0407, FULL},
    {LAT, EURNAM, "French", "fr", "fre", "fra", "FRA", 0x040C, FULL},
    {LAT, EUR, "Dutch", "nl", "dut", "nld", "NLD", 0x0413, FULL},
    {LAT, EUR, "Norwegian", "no", "nor", "nor", "NOR", 0x0414, FULL},
    {LAT, EUR, "Swedish", "sv", "swe", "swe", "SVE", 0x041D, FULL},
    {LAT, EUR, "Finnish", "fi", "fin", "fin", "FIN", 0x040B, FULL},
    {LAT, EUR, "Danish", "da", "dan", "dan", "DAN", 0x0406, FULL},
    {LAT, EUR, "Icelandic", "is", "ice", "isl", "ISL", 0x040F, FULL},
    {LAT, EURLAM, "Portuguese", "pt", "por", "por", "PTG", 0x0816, FULL},
    {LAT, EURLAM, "Spanish", "es", "spa", "spa", "ESN", 0x0C0A, FULL},
    {LAT, EUR, "Catalan", "ca", "cat", "cat", "CAT", 0x0403, FULL},
    {LAT, EUR, "Galician", "gl", "glg", "glg", "GLC", 0x0456, FULL},
    {LAT, EUR, "Italian", "it", "ita", "ita", "ITA", 0x0410, FULL},
    {LAT, EUR, "Maltese", "mt", "mlt", "mlt", "MLT", 0x043A, LATIN},
    {GRE, EUR, "Greek", "el", "gre", "ell", "ELL", 0x0408, BASIC},
    {LAT, EUR, "Polish", "pl", "pol", "pol", "PLK", 0x0415, FULL},
    {LAT, EUR, "Czech", "cs", "cze", "ces", "CSY", 0x0405, FULL},
    {LAT, EUR, "Slovak", "sk", "slo", "slk", "SKY", 0x041B, FULL},
    {LAT, EUR, "Hungarian", "hu", "hun", "hun", "HUN", 0x040E, FULL},
    {LAT, EUR, "Slovenian", "sl", "slv", "slv", "SLV", 0x0424, FULL},
    {LAT, EUR, "Croatian", "hr", "hrv", "hrv", "HRV", 0x041A, FULL},
    {LAT, EUR, "Romanian", "ro", "rum", "ron", "ROM", 0x0418, FULL},
    {LAT, EUR, "Albanian", "sq", "alb", "sqi", "SQI", 0x041C, LATIN},
    {LAT, EURASIA, "Turkish", "tr", "tur", "tur", "TRK", 0x041F, FULL},
    {LAT, EUR, "Estonian", "et", "est", "est", "ETI", 0x0425, FULL},
    {LAT, EUR, "Latvian", "lv", "lav", "lav", "LVI", 0x0426, FULL},
    {LAT, EUR, "Lithuanian", "lt", "lit", "lit", "LTH", 0x0427, FULL},
    {LAT, INT, "Esperanto", "eo", "epo", "epo", "", 0, LATIN},
    {LAT, EUR, "Serbian (Latin)", "sr", "srp", "srp", "SRL", 0x081A, FULL},
    {CYR, EUR, "Serbian", "sr", "srp", "srp", "SRB", 0x0C1A, BASIC},
    {CYR, EUR, "Macedonian", "mk", "mac", "mkd", "MKI", 0x042F, BASIC},
    {LAT, EUR, "Moldavian", "mo", "mol", "mol", "ROD", 0x0818, LATIN},
    {CYR, EUR, "Bulgarian", "bg", "bul", "bul", "BGR", 0x0402, BASIC},
    {CYR, EUR, "Belarusian", "be", "bel", "bel", "BEL", 0x0423, BASIC},
    {CYR, EUR, "Ukrainian", "uk", "ukr", "ukr", "UKR", 0x0422, BASIC},
    {CYR, EURASIA, "Russian", "ru", "rus", "rus", "RUS", 0x0419, BASIC},
    {CYR, EUR, "Chechen", "ce", "che", "che", "", 0, BASIC},
    {CYR, EUR, "Kabardian", "", "kbd", "kbd", "", 0, BASIC},
    {LAT, AFR, "Afrikaans", "af", "afr", "afr", "AFK", 0x0436, LATIN},
    {LAT, LAM, "Aymara", "ay", "aym", "aym", "", 0, LATIN},
    {LAT, EUR, "Basque", "eu", "baq", "eus", "EUQ", 0x042D, LATIN},
    {LAT, AFR, "Bemba", "", "bem", "bem", "", 0, LATIN},
    {LAT, NAM, "Blackfoot", "", "bla", "bla", "", 0, LATIN},
    {LAT, EUR, "Breton", "br", "bre", "bre", "BRE", 0x047E, LATIN},
    {LAT, LAM, "Portuguese (Brazilian)", "pt", "por", "por", "PTB", 0x0416, FULL},
    {LAT, OCE, "Bugotu", "", "", "bgt", "", 0, LATIN},
    {LAT, OCE, "Chamorro", "ch", "cha", "cha", "", 0, LATIN},
    {CYR, EURASIA, "Chuvash", "cv", "chv", "chv", "", 0, BASIC},
    {LAT, EUR, "Corsican", "co", "cos", "cos", "COS", 0x0483, LATIN},
    {LAT, NAM, "Crow", "", "cro", "cro", "", 0, LATIN},
    {LAT, NAM, "Eskimo", "", "esx", "esx", "", 0, LATIN},
    {LAT, EUR, "Faroese", "fo", "fao", "fao", "FOS", 0x0438, LATIN},
    {LAT, OCE, "Fijian", "fj", "fij", "fij", "", 0, LATIN},
    {LAT, EUR, "Frisian", "fy", "fry", "fry", "FYN", 0x0462, LATIN},
    {LAT, EUR, "Friulian", "", "fur", "fur", "", 0, LATIN},
    {LAT, EUR, "Irish", "ga", "gle", "gle", "IRE", 0x083C, LATIN},
    {LAT, EUR, "Scottish Gaelic", "gd", "gla", "gla", "GLA", 0x0491, LATIN},
    {LAT, AFR, "Ganda", "lg", "lug", "lug", "", 0, LATIN},
    {LAT, LAM, "Guarani", "gn", "grn", "grn", "", 0, LATIN},
    {LAT, ASI, "Hani", "", "", "hni", "", 0, LATIN},
    {LAT, OCE, "Hawaiian", "", "haw", "haw", "", 0, LATIN},
    {LAT, INT, "Ido", "io", "ido", "ido", "", 0, LATIN},
    {LAT, ASI, "Indonesian", "id", "ind", "ind", "IND", 0x0421, LATIN},
    {LAT, INT, "Interlingua", "ia", "ina", "ina", "", 0, LATIN},
    {LAT, EUR, "Kashubian", "", "csb", "csb", "", 0, LATIN},
    {LAT, ASI, "Kawa", "", "", "wbm", "", 0, LATIN},
    {LAT, AFR, "Kikuyu", "ki", "kik", "kik", "", 0, LATIN},
    {LAT, AFR, "Kongo", "kg", "kon", "kon", "", 0, LATIN},
    {LAT, AFR, "Kpelle", "", "kpe", "kpe", "", 0, LATIN},
    {LAT, EURASIA, "Kurdish", "ku", "kur", "kur", "", 0, LATIN},
    {LAT, EUR, "Latin", "la", "lat", "lat", "", 0, LATIN},
    {LAT, AFR, "Luba", "lu", "lub", "lub", "", 0, LATIN},
    {LAT, EUR, "Luxembourgish", "lb", "ltz", "ltz", "LBX", 0x046E, LATIN},
    {LAT, AFR, "Malagasy", "mg", "mlg", "mlg", "", 0, LATIN},
    {LAT, ASI, "Malay", "ms", "may", "msa", "MSL", 0x043E, LATIN},
    {LAT, AFR, "Malinke", "", "man", "mlq", "", 0, LATIN},
    {LAT, OCE, "Maori", "mi", "mao", "mri", "MRI", 0x0481, LATIN},
    {LAT, LAM, "Mayan", "", "myn", "yua", "", 0, LATIN},
    {LAT, ASI, "Miao", "", "hmn", "hmn", "", 0, LATIN},
    {LAT, ASI, "Minangkabau", "", "min", "min", "", 0, LATIN},
    {LAT, NAM, "Mohawk", "", "moh", "moh", "MWK", 0x047C, LATIN},
    {LAT, LAM, "Nahuatl", "", "nah", "nhn", "", 0, LATIN},
    {LAT, AFR, "Nyanja", "ny", "nya", "nya", "", 0, LATIN},
    {LAT, EUR, "Occitan", "oc", "oci", "oci", "OCI", 0x0482, LATIN},
    {LAT, NAM, "Ojibwa", "oj", "oji", "oji", "", 0, LATIN},
    {LAT, LAM, "Papiamento", "", "pap", "pap", "", 0, LATIN},
    {LAT, OCE, "Tok Pisin", "", "tpi", "tpi", "", 0, LATIN},
    {LAT, EUR, "Provencal", "", "pro", "pro", "", 0, LATIN},
    {LAT, LAM, "Quechua", "qu", "que", "que", "QUB", 0x046B, LATIN},
    {LAT, EUR, "Romansh", "rm", "roh", "roh", "RMC", 0x0417, LATIN},
    {LAT, EUR, "Romany", "", "rom", "rom", "", 0, LATIN},
    {LAT, AFR, "Kinyarwanda", "rw", "kin", "kin", "KIN", 0x0487, LATIN},
    {LAT, AFR, "Rundi", "rn", "run", "run", "", 0, LATIN},
    {LAT, OCE, "Samoan", "sm", "smo", "smo", "", 0, LATIN},
    {LAT, EUR, "Sardinian", "sc", "srd", "srd", "", 0, LATIN},
    {LAT, AFR, "Shona", "sn", "sna", "sna", "", 0, LATIN},
    {LAT, NAM, "Sioux", "", "sio", "dak", "", 0, LATIN},
    {LAT, EUR, "Sami", "", "smi", "smi", "", 0, LATIN},
    {LAT, EUR, "Lule Sami", "", "smj", "smj", "SMK", 0x107B, LATIN},
    {LAT, EUR, "Northern Sami", "se", "sme", "sme", "SME", 0x043B, LATIN},
    {LAT, EUR, "Southern Sami", "", "sma", "sma", "SMB", 0x183B, LATIN},
    {LAT, AFR, "Somali", "so", "som", "som", "", 0, LATIN},
    {LAT, AFR, "Sotho", "st", "sot", "sot", "", 0, LATIN},
    {LAT, ASI, "Sundanese", "su", "sun", "sun", "", 0, LATIN},
    {LAT, AFR, "Swahili", "sw", "swa", "swa", "SWK", 0x0441, LATIN},
    {LAT, AFR, "Swazi", "ss", "ssw", "ssw", "", 0, LATIN},
    {LAT, ASI, "Tagalog", "tl", "tgl", "tgl", "FPO", 0x0464, LATIN},
    {LAT, OCE, "Tahitian", "ty", "tah", "tah", "", 0, LATIN},
    {LAT, ASI, "Tinpo", "", "", "", "", 0, LATIN},
    {LAT, OCE, "Tongan", "to", "ton", "ton", "", 0, LATIN},
    {LAT, AFR, "Tun", "", "", "", "", 0, LATIN},
    {LAT, ASI, "Visayan", "", "ceb", "ceb", "", 0, LATIN},
    {LAT, EUR, "Welsh", "cy", "wel", "cym", "CYM", 0x0452, LATIN},
    {LAT, EUR, "Sorbian", "", "wen", "hsb", "HSB", 0x042E, LATIN},
    {LAT, AFR, "Wolof", "wo", "wol", "wol", "WOL", 0x0488, LATIN},
    {LAT, AFR, "Xhosa", "xh", "xho", "xho", "XHO", 0x0434, LATIN},
    {LAT, LAM, "Zapotec", "", "zap", "zap", "", 0, LATIN},
    {LAT, AFR, "Zulu", "zu", "zul", "zul", "ZUL", 0x0435, LATIN},
    {ASN, ASI, "Japanese", "ja", "jpn", "jpn", "JPN", 0x0411, ASIAN},
    {ASN, ASI, "Chinese (Simplified)", "zh", "chi", "zho", "CHS", 0x0804, ASIAN},
    {ASN, ASI, "Chinese (Traditional)", "zh", "chi", "zho", "CHT", 0x0404, ASIAN},
    {ASN, ASI, "Korean", "ko", "kor", "kor", "KOR", 0x0412, ASIAN},
    {OTH, ASI, "Thai", "th", "tha", "tha", "THA", 0x041E, BASIC},
    {RTL, ASI | AFR, "Arabic", "ar", "ara", "ara", "ARA", 0x0401, BASIC},
};
// A row added or lost stops the build, since every later language would otherwise take a wrong
// number. Two rows swapped would go unnoticed, and the numbers in kUILanguages depend on the order
// too.
static_assert(std::size(kLanguages) == kLanguageCount);

// The languages offered as user-interface language.
constexpr int kUILanguages[] = {0, 1, 2, 3, 5, 10, 13, 45, 36, 16, 24, 119};

// N is deduced from the field itself, so the bound follows the field's declaration. The parameter
// must be a true array; a plain pointer does not compile.
template <size_t N>
void CopyField(char (&field)[N], const char* text) {
  // strncpy also fills the rest of the field with zeros but sets no terminator when the text is
  // too long, hence the explicit one on the next line.
  std::strncpy(field, text, N - 1);  // every text of the table fits with its terminator
  field[N - 1] = '\0';
}

// Compares without regard to case. The test of *a keeps a missing code in the table from matching
// an empty search text. Neither argument may be null.
bool Same(const char* a, const char* b) { return *a && ::strcasecmp(a, b) == 0; }

}  // namespace
}  // namespace quenbase

RECERR kRecGetLanguageInfo(int language, LANGUAGE_INFO* info) {
  using namespace quenbase;
  // The number is used directly as an index below, so both ends of the range are checked here. On
  // an error info is not written.
  if (!info || language < 0 || language >= kLanguageCount) return API_PARAMETER_ERR;
  const Language& entry = kLanguages[language];
  *info = LANGUAGE_INFO{};
  // The structure has just been reset, so members that are not filled below do not keep values
  // from an earlier call.
  info->group = entry.group;
  info->continent = entry.continent;
  CopyField(info->name, entry.name);
  CopyField(info->iso639_1, entry.iso1);
  CopyField(info->iso639_2b, entry.iso2b);
  CopyField(info->iso639_3, entry.iso3);
  CopyField(info->win, entry.win);
  info->winLangId = entry.winLangId;
  info->modules = entry.modules;
  return REC_OK;
}

// Searches one column after another through the whole table, so the kind of code decides before
// the position of the language does. Within a column the first row wins: "por" finds Portuguese
// (9), and the Brazilian variant (45) needs "PTB" or its full name.
RECERR kRecFindLanguageA(LPCSTR name, int* language) {
  using namespace quenbase;
  if (!language) return API_PARAMETER_ERR;
  *language = -1;
  // The result is already -1 at this point, so it never keeps an older number after a failed
  // search.
  if (!name || !*name) return API_PARAMETER_ERR;
  // The order sets the priority when one text is a code in two columns. "rom" is the win code of
  // Romanian and the iso2b code of Romany; win comes first, so Romanian is found, and Romany is
  // reached by its name.
  const char* Language::*fields[] = {&Language::win, &Language::iso2b, &Language::iso3, &Language::iso1,
                                      &Language::name};
  // Each entry is a pointer to a member, which lets one loop read a different column on each pass.
  for (const char* Language::*field : fields)
    for (int i = 0; i < kLanguageCount; ++i)
      if (Same(kLanguages[i].*field, name)) {
        *language = i;
        // Leaves both loops at the first match; going on would let a later row or a column of
        // lower priority overwrite it.
        return REC_OK;
      }
  return API_PARAMETER_ERR;
}

// Only the Windows abbreviation is accepted, in any case. "deu" works because it equals DEU, while
// "ger" does not, although kRecFindLanguageA would know it.
RECERR kRecSetUILang(LPCSTR code) {
  using namespace quenbase;
  if (!code) return API_PARAMETER_ERR;
  // The list holds table positions, so the code is compared with the rows it points to: 0 is ENU,
  // 45 is PTB and 119 is JPN.
  auto offered = std::find_if(std::begin(kUILanguages), std::end(kUILanguages),
                              [code](int language) { return Same(kLanguages[language].win, code); });
  // Also the answer for a language that is in the table but not offered: PTG fails here while PTB
  // passes.
  if (offered == std::end(kUILanguages)) return API_UILANG_ERR;
  // The table's spelling is stored, not the caller's, so "enu" is kept as "ENU" and kRecGetUILang
  // returns it that way.
  return EngineState::Instance().SetUILang(kLanguages[*offered].win);
}

// size counts the terminator too, so a three-letter code needs at least 4 bytes.
RECERR kRecGetUILang(LPSTR code, int size) {
  using namespace quenbase;
  if (!code || size <= 0) return API_PARAMETER_ERR;
  std::string current;
  RECERR rc = EngineState::Instance().GetUILang(current);
  // The code is never cut short: with size 3 and "ENU" current, 3 + 1 > 3 gives
  // API_BUFFERSIZE_ERR.
  if (rc != REC_OK || current.size() + 1 > static_cast<size_t>(size)) {
    // Leaves an empty string, so a caller that ignores the error does not read an uninitialised
    // buffer. The write is within bounds because size is at least 1 here.
    code[0] = '\0';
    // An error of the engine takes precedence over the size error, as current then holds no answer
    // to measure.
    return rc != REC_OK ? rc : API_BUFFERSIZE_ERR;
  }
  // The extra byte copies the terminator that c_str guarantees.
  std::memcpy(code, current.c_str(), current.size() + 1);
  return REC_OK;
}
