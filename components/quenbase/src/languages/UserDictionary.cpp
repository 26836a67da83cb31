/*
 * Keeps a word list in memory as named sections of literal words and regular expressions, and
 * carries it to and from disk. Loading picks the style from the first bytes or the first line,
 * parses into a fresh dictionary and replaces the current one only when the whole text was
 * accepted. Items added one by one pass the same name and item checks as parsed ones, so
 * formatting can rely on stored text being non-empty and convertible. Saving formats everything in
 * memory first, then moves a finished temporary file into place.
 */
#include "UserDictionary.h"

#include <fcntl.h>
#include <unistd.h>

#include <unicode/regex.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "tav/win32.h"

namespace quenbase {
namespace {

constexpr std::string_view kHeader = "TAVRELIX-UD 1";
// Counted in UTF-8 bytes, so a name of accented letters reaches the limit sooner: eight letters of
// two bytes make 16 and are refused.
constexpr size_t kMaxSectionBytes = 15;
constexpr size_t kMaxItemUnits = 63;
constexpr const char* kListSection = "0";  // where list items before any header go

bool ReadFile(const std::string& path, std::string& bytes) {
  std::error_code error;
  // The error_code overload makes a missing path or a folder a plain false instead of an
  // exception. An empty regular file does read, and loads as a dictionary without sections.
  if (!std::filesystem::is_regular_file(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The lines of a text, without their CR LF or LF ends.
template <class Char>
std::vector<std::basic_string_view<Char>> Lines(std::basic_string_view<Char> text) {
  // The views point into text, which must outlive them. A final line end adds no empty line:
  // "a\r\nb\n" gives "a" and "b".
  std::vector<std::basic_string_view<Char>> lines;
  while (!text.empty()) {
    size_t end = text.find(Char('\n'));
    std::basic_string_view<Char> line = text.substr(0, end);
    if (!line.empty() && line.back() == Char('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::basic_string_view<Char>::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool StrictUtf16(std::string_view utf8, std::u16string& out) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  // fromUTF8 replaces ill-formed sequences by U+FFFD; a round trip shows them.
  std::string back;
  text.toUTF8String(back);
  // A lone byte C3 comes back as EF BF BD and is refused, while a U+FFFD really present in the
  // input survives the trip and is accepted. out is left untouched on failure.
  if (back != utf8) return false;
  out.assign(reinterpret_cast<const char16_t*>(text.getBuffer()), static_cast<size_t>(text.length()));
  return true;
}

// No lone surrogate: such a text has no UTF-8 form, so it could not be written back as read.
bool WellFormed(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      // Steps over the low half just checked; otherwise the next round would take it for a lone
      // surrogate and refuse every valid pair.
      ++i;
    }
  }
  return true;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  // The false constructor borrows the characters without copying and without expecting a
  // terminator, so text must stay alive during the conversion.
  icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size())).toUTF8String(out);
  return out;
}

}  // namespace

bool UserDictionary::ValidSectionName(std::string_view name) {
  std::u16string wide;
  // Brackets and line ends would break the "[name]" header line the name is written in, and a NUL
  // would cut it short for callers that take C strings.
  return !name.empty() && name.size() <= kMaxSectionBytes &&
         name.find_first_of("[]\r\n", 0) == std::string_view::npos && name.find('\0') == std::string_view::npos &&
         StrictUtf16(name, wide);
}

bool UserDictionary::ValidItem(std::u16string_view text, int attribute) {
  if (text.empty() || text.size() > kMaxItemUnits || text.find_first_of(u"\r\n", 0) != std::u16string_view::npos ||
      text.find(u'\0') != std::u16string_view::npos || !WellFormed(text))
    return false;
  if (attribute == kLiteral) return true;
  if (attribute != kPattern) return false;
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  // Compiled only to see whether it is valid; the result is thrown away and Accepts builds its own
  // matcher from the text.
  std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
      icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size())), 0, where, status));
  return U_SUCCESS(status) && pattern;
}

int UserDictionary::FindSection(std::string_view name) const {
  for (size_t i = 0; i < m_sections.size(); ++i)
    if (m_sections[i].name == name) return static_cast<int>(i);
  return -1;
}

// Finds or appends. The reference points into m_sections, so the next section added or deleted may
// invalidate it; fetch it again after such a change.
UserDictionary::Section& UserDictionary::SectionNamed(std::string_view name) {
  const int index = FindSection(name);
  if (index >= 0) return m_sections[static_cast<size_t>(index)];
  m_sections.push_back(Section{std::string(name), {}, -1});
  return m_sections.back();
}

RECERR UserDictionary::CreateSection(std::string_view name) {
  if (!ValidSectionName(name)) return API_PARAMETER_ERR;
  SectionNamed(name);
  return REC_OK;
}

RECERR UserDictionary::DeleteSection(std::string_view name) {
  const int index = FindSection(name);
  if (index < 0) return SPL_NOTFOUND_ERR;
  m_sections.erase(m_sections.begin() + index);
  return REC_OK;
}

RECERR UserDictionary::AddItem(std::string_view section, std::u16string_view text, int attribute) {
  if (!ValidSectionName(section) || !ValidItem(text, attribute)) return API_PARAMETER_ERR;
  Section& target = SectionNamed(section);
  // Text and attribute together identify an item, so "cat" may stand once as a literal and once as
  // a pattern.
  auto found = std::find_if(target.items.begin(), target.items.end(),
                            [&](const Item& item) { return item.attribute == attribute && item.text == text; });
  if (found == target.items.end()) {
    target.items.push_back(Item{std::u16string(text), attribute});
    found = target.items.end() - 1;
  }
  // An item that was already there counts as the last insert too, so the position always names the
  // item just asked for.
  target.lastInsert = static_cast<int>(found - target.items.begin());
  return REC_OK;
}

RECERR UserDictionary::DeleteItem(std::string_view section, std::u16string_view text, int attribute) {
  const int index = FindSection(section);
  if (index < 0) return SPL_NOTFOUND_ERR;
  Section& target = m_sections[static_cast<size_t>(index)];
  auto found = std::find_if(target.items.begin(), target.items.end(),
                            [&](const Item& item) { return item.attribute == attribute && item.text == text; });
  if (found == target.items.end()) return SPL_ITEMNOTFOUND_ERR;
  const int position = static_cast<int>(found - target.items.begin());
  target.items.erase(found);
  // Keeps lastInsert on the same item once the later ones move down: with lastInsert 2, deleting
  // item 0 makes it 1, deleting item 2 makes it -1, and deleting item 3 leaves it.
  if (target.lastInsert == position) target.lastInsert = -1;
  else if (target.lastInsert > position) --target.lastInsert;
  return REC_OK;
}

bool UserDictionary::Accepts(std::u16string_view word, std::string_view section, bool ignoreCase) const {
  // Borrows word's characters; the matchers below in turn refer to this string, so it has to
  // outlive them.
  const icu::UnicodeString subject(false, word.data(), static_cast<int32_t>(word.size()));
  for (const Section& candidate : m_sections) {
    if (!section.empty() && candidate.name != section) continue;
    for (const Item& item : candidate.items) {
      const icu::UnicodeString text(false, item.text.data(), static_cast<int32_t>(item.text.size()));
      if (item.attribute == kLiteral) {
        // Without ignoreCase the comparison is by exact code units, so differently composed forms
        // of one accented letter are different words.
        if (ignoreCase ? text.caseCompare(subject, U_FOLD_CASE_DEFAULT) == 0 : item.text == word) return true;
        continue;
      }
      UErrorCode status = U_ZERO_ERROR;
      icu::RegexMatcher matcher(text, subject, ignoreCase ? UREGEX_CASE_INSENSITIVE : 0, status);
      // matches() needs the pattern to cover the whole word: "cat" does not accept "cats", but
      // "cats?" accepts both. A pattern that fails to run counts as no match, and the search goes
      // on.
      if (U_SUCCESS(status) && matcher.matches(status) && U_SUCCESS(status)) return true;
    }
  }
  return false;
}

bool UserDictionary::ParseInternal(std::string_view text) {
  const auto lines = Lines(text);
  // Points into m_sections, which may move when a section is added. That happens only in the
  // SectionNamed call that also resets this pointer, so it never goes stale.
  Section* current = nullptr;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.empty()) continue;
    if (line.front() == '[') {
      if (line.back() != ']' || !ValidSectionName(line.substr(1, line.size() - 2))) return false;
      current = &SectionNamed(line.substr(1, line.size() - 2));
      continue;
    }
    std::u16string item;
    // An item line is a letter, one space and at least one character, as in "L cat" or "R cats?".
    // One before any section, or with another letter, fails the whole file.
    if (!current || line.size() < 3 || line[1] != ' ' || (line[0] != 'L' && line[0] != 'R') ||
        !StrictUtf16(line.substr(2), item))
      return false;
    const int attribute = line[0] == 'L' ? kLiteral : kPattern;
    if (!ValidItem(item, attribute)) return false;
    current->items.push_back(Item{std::move(item), attribute});
  }
  return true;
}

bool UserDictionary::ParseList(std::u16string_view text) {
  Section* current = nullptr;
  for (std::u16string_view line : Lines(text)) {
    if (line.empty()) continue;
    // Only a line with both brackets and something between them is a header; "[abc" and "[]" fall
    // through and become literal words.
    if (line.front() == u'[' && line.back() == u']' && line.size() > 2) {
      const std::string name = ToUtf8(line.substr(1, line.size() - 2));
      if (!ValidSectionName(name)) return false;
      current = &SectionNamed(name);
      continue;
    }
    int attribute = kLiteral;
    if (line.front() == u'~') {
      attribute = kPattern;
      line.remove_prefix(1);
    } else if (line.front() == u'\\') {
      // Just the first backslash goes, and what follows is literal: "\~a" gives the word "~a", and
      // "\[x]" gives "[x]" rather than a section.
      line.remove_prefix(1);
    }
    if (!ValidItem(line, attribute)) return false;
    if (!current) current = &SectionNamed(kListSection);
    const Item item{std::u16string(line), attribute};
    // Repeated lines are dropped without an error, and the first one keeps its place.
    if (std::none_of(current->items.begin(), current->items.end(),
                     [&](const Item& had) { return had.attribute == item.attribute && had.text == item.text; }))
      current->items.push_back(item);
  }
  return true;
}

RECERR UserDictionary::Load(const std::string& path) {
  std::string bytes;
  if (!ReadFile(path, bytes)) return SPL_FILEOPEN_ERR;
  // Parsed apart from this object, so a bad file leaves the present sections and style as they
  // were.
  UserDictionary read;
  bool parsed = false;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    // Two-byte units after a two-byte mark need an even size; an odd one means a cut-off file.
    if (bytes.size() % 2 != 0) return SPL_FILEFORMAT_ERR;
    std::u16string text((bytes.size() - 2) / 2, u'\0');
    // Puts units together low byte first, whatever the machine's own order: bytes E9 00 give 00E9.
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                      static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
    parsed = WellFormed(text) && read.ParseList(text);
    read.m_style = kUnicodeText;
  } else {
    std::string_view view(bytes);
    // Removed before the first line is compared, so a marked file can still be recognised as the
    // internal style.
    if (view.size() >= 3 && view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
    const auto lines = Lines(view);
    if (!lines.empty() && lines.front() == kHeader) {
      parsed = read.ParseInternal(view);
      read.m_style = kInternal;
    } else {
      std::u16string text;
      parsed = StrictUtf16(view, text) && read.ParseList(text);
      read.m_style = kText;
    }
  }
  if (!parsed) return SPL_FILEFORMAT_ERR;
  *this = std::move(read);
  return REC_OK;
}

RECERR UserDictionary::AddList(const std::string& path, const char* section) {
  if (section && !ValidSectionName(section)) return API_PARAMETER_ERR;
  UserDictionary list;
  RECERR rc = list.Load(path);
  if (rc != REC_OK) return rc;
  // Everything was checked while loading, so AddItem refuses none of it; items already present are
  // not doubled.
  for (const Section& from : list.m_sections)
    for (const Item& item : from.items) AddItem(section ? std::string_view(section) : from.name, item.text, item.attribute);
  // With no sections read, the loop never reaches AddItem, yet the named section should still
  // exist afterwards.
  if (section && list.m_sections.empty()) CreateSection(section);
  return REC_OK;
}

std::string UserDictionary::Format(int style) const {
  if (style == kOriginal) style = m_style;
  std::string text;
  if (style == kInternal || style == kOriginal) {
    text.append(kHeader).append("\n");
    for (const Section& section : m_sections) {
      text.append("[").append(section.name).append("]\n");
      for (const Item& item : section.items)
        text.append(item.attribute == kPattern ? "R " : "L ").append(ToUtf8(item.text)).append("\n");
    }
    return text;
  }
  for (const Section& section : m_sections) {
    text.append("[").append(section.name).append("]\n");
    for (const Item& item : section.items) {
      // Marks what ParseList would misread: the pattern "a+" becomes "~a+", the literal "~a"
      // becomes "\~a". front() is valid because no empty item passes ValidItem.
      if (item.attribute == kPattern) text.append("~");
      else if (item.text.front() == u'~' || item.text.front() == u'\\' || item.text.front() == u'[') text.append("\\");
      text.append(ToUtf8(item.text)).append("\n");
    }
  }
  if (style != kUnicodeText) return text;
  std::u16string wide;
  // The result can be ignored: each stored name and item has passed a check that it converts both
  // ways.
  StrictUtf16(text, wide);
  std::string bytes("\xFF\xFE", 2);
  for (char16_t unit : wide) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

RECERR UserDictionary::Save(const std::string& path, int style) const {
  if (path.empty() || style < kInternal || style > kUnicodeText) return API_PARAMETER_ERR;
  const std::string bytes = Format(style);
  // Placed beside the target so that both are on one file system, which rename needs to replace
  // the file in one step.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return SPL_FILEWRITE_ERR;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  // The data is flushed to disk before the rename, so the target name is not given to a file whose
  // contents are still pending.
  const bool complete = written == bytes.size() && ::fsync(fd) == 0;
  // close comes first so that the descriptor is released on every path. A failure at any step
  // removes the temporary file and leaves the old target in place.
  if (::close(fd) != 0 || !complete || std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return SPL_FILEWRITE_ERR;
  }
  return REC_OK;
}

}  // namespace quenbase
