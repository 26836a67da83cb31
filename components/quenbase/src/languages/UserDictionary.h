// One user dictionary: ordered sections, each an ordered list of items (a literal word or
// a regular expression), with its files in the four styles.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "QuenbaseErrors.h"

namespace quenbase {

class UserDictionary {
 public:
  static constexpr int kLiteral = 0, kPattern = 1;
  static constexpr int kInternal = 0, kOriginal = 1, kText = 2, kUnicodeText = 3;

  struct Item {
    std::u16string text;
    int attribute = kLiteral;
  };
  struct Section {
    std::string name;
    std::vector<Item> items;
    int lastInsert = -1;
  };

  // Reads a file of any style: the internal style by its first line, a UTF-16 list by its
  // byte-order mark, else a UTF-8 list. A file that cannot be read gives SPL_FILEOPEN_ERR,
  // one that does not parse SPL_FILEFORMAT_ERR (nothing is read then).
  RECERR Load(const std::string& path);
  // Writes in a style (kOriginal: the style the dictionary was read in), replacing the file
  // only once the whole text is written.
  RECERR Save(const std::string& path, int style) const;
  // Adds the items of a file; into section, or (section null) into the file's own sections.
  RECERR AddList(const std::string& path, const char* section);

  const std::vector<Section>& Sections() const { return m_sections; }
  int FindSection(std::string_view name) const;
  RECERR CreateSection(std::string_view name);
  RECERR DeleteSection(std::string_view name);
  RECERR AddItem(std::string_view section, std::u16string_view text, int attribute);
  RECERR DeleteItem(std::string_view section, std::u16string_view text, int attribute);

  // The word is an item of the section (every section when section is empty) or matches
  // one of its patterns as a whole; with ignoreCase, letter case aside.
  bool Accepts(std::u16string_view word, std::string_view section, bool ignoreCase = false) const;

  static bool ValidSectionName(std::string_view name);
  // A literal or a pattern that fits the engine's item buffer; a pattern must compile.
  static bool ValidItem(std::u16string_view text, int attribute);

 private:
  // Parses a whole file's text into sections (an empty dictionary on entry).
  bool ParseInternal(std::string_view text);
  bool ParseList(std::u16string_view text);
  std::string Format(int style) const;
  Section& SectionNamed(std::string_view name);

  std::vector<Section> m_sections;
  int m_style = kInternal;  // the style the dictionary was read in
};

}  // namespace quenbase
