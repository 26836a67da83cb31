// The text of setting files.
#include "SettingFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "SettingTree.h"

namespace quenbase {
namespace {

// Turns setting values into lines of text and reads them back, both ways through kTypeTokens, so a
// type needs its token there to make the round trip. Writing appends to the caller's string: name,
// token, value, then the definition for a setting marked STSFLG_USER. Reading goes from Parse,
// which splits the lines and checks the block counts, to ParseEntry, whose LineReader passes along
// ParseValue and ParseAttributes. What the quoting code escapes, QuotedText undoes, so a change to
// one side needs the matching change on the other.
struct TypeToken {
  int type;
  std::string_view token;
};
constexpr TypeToken kTypeTokens[] = {
    {STS_INT, "i"},         {STS_DOUBLE, "d"},      {STS_BOOL, "b"},        {STS_ENUM, "e"},
    {STS_STRING, "s"},      {STS_USTRING, "u"},     {STS_ARRAY_INT, "ai"},  {STS_ARRAY_DOUBLE, "ad"},
    {STS_ARRAY_BOOL, "ab"}, {STS_ARRAY_ENUM, "ae"}, {STS_SET, "set"},
};

std::string_view TokenOf(int type) {
  for (const TypeToken& t : kTypeTokens)
    if (t.type == type) return t.token;
  return {};
}

int TypeOf(std::string_view token) {
  for (const TypeToken& t : kTypeTokens)
    if (t.token == token) return t.type;
  return STS_UNDEFINED;
}

// The length of the valid UTF-8 sequence at text[at], 0 when there is none.
size_t Utf8Length(std::string_view text, size_t at, char32_t* codePoint = nullptr) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 and above would pass 0x10FFFF, so they
  // get length 0 along with stray continuation bytes.
  size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                  : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // The mask keeps the payload bits of the lead byte: 0x7F >> 2 is 0x1F for two bytes, 0x0F for
  // three, 0x07 for four.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // The lead byte alone does not rule out every bad form: E0 80 80 decodes to 0, below the 0x800
  // that three bytes must reach, and ED A0 80 decodes to the surrogate 0xD800.
  if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  if (codePoint) *codePoint = value;
  return length;
}

// Does no checking of its own: callers must keep surrogates and values above 0x10FFFF away. For
// example 0xE9 becomes C3 A9, from 0xC0 | 3 and 0x80 | 0x29.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendEscape(std::string& out, const char* format, unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, value);
  out += buffer;
}

// An ASCII character inside quotes; false when it is not ASCII.
bool AppendAscii(std::string& out, char32_t c) {
  // Nothing has been appended when this returns false, so the caller is free to write the
  // character in its own way.
  if (c >= 0x80) return false;
  switch (c) {
    case '\\': out += "\\\\"; break;
    case '"': out += "\\\""; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
      // Control characters must not stand raw in a line: a newline would split it, and QuotedText
      // refuses them. 0x01 is written as \x01.
      if (c < 0x20 || c == 0x7F) AppendEscape(out, "\\x%02X", static_cast<unsigned>(c));
      else out += static_cast<char>(c);
  }
  return true;
}

// Narrow text: bytes that are no valid UTF-8 are written as \xHH.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    if (AppendAscii(out, static_cast<unsigned char>(text[i]))) {
      ++i;
    } else if (const size_t n = Utf8Length(text, i)) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      // Just one byte is consumed, so reading resumes at the very next byte and valid text after a
      // stray one stays readable. A lone FF becomes \xFF.
      AppendEscape(out, "\\x%02X", static_cast<unsigned char>(text[i++]));
    }
  }
  out += '"';
}

// Wide text: an unpaired surrogate is written as \uXXXX.
void AppendQuoted(std::string& out, std::u16string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 + (0x3D <<
      // 10) + 0x200 = 0x1F600, which then goes out as four UTF-8 bytes.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      AppendEscape(out, "\\u%04X", static_cast<unsigned>(c));
      continue;
    }
    if (!AppendAscii(out, c)) AppendUtf8(out, c);
  }
  out += '"';
}

template <class T>
void AppendNumber(std::string& out, T value) {
  char buffer[32];
  // Without a precision, to_chars writes the shortest text that reads back to the same double, and
  // it ignores the locale, so the decimal mark cannot turn into the comma that separates list
  // elements. 32 characters hold any int, size_t or double in this form.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// The elements or the text of a value of the type.
void AppendValue(std::string& out, int type, const SettingValue& value) {
  if (type == STS_STRING) return AppendQuoted(out, std::string_view(value.text));
  if (type == STS_USTRING) return AppendQuoted(out, std::u16string_view(value.wide));
  const size_t n = IsDoubleType(type) ? value.doubles.size() : value.ints.size();
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ',';
    if (IsDoubleType(type)) AppendNumber(out, value.doubles[i]);
    else AppendNumber(out, value.ints[i]);
  }
}

// ---------------------------------------------------------------------------
// Reading one line: a cursor that fails once and stays failed.

class LineReader {
 public:
  explicit LineReader(std::string_view line) : m_line(line) {}

  bool AtEnd() const { return m_at >= m_line.size(); }
  bool Peek(char c) const { return !AtEnd() && m_line[m_at] == c; }
  bool Accept(char c) {
    if (!Peek(c)) return false;
    ++m_at;
    return true;
  }
  // The text up to (not including) the first of stops, or to the end.
  std::string_view Until(std::string_view stops) {
    // With no stop found, find_first_of gives npos and min turns it into the end of the line. The
    // stop itself stays unread, for the caller to test with Accept.
    const size_t end = std::min(m_line.find_first_of(stops, m_at), m_line.size());
    std::string_view part = m_line.substr(m_at, end - m_at);
    m_at = end;
    return part;
  }

  bool Quoted(std::string& text) { return QuotedText(&text, nullptr); }
  bool Quoted(std::u16string& text) { return QuotedText(nullptr, &text); }

 private:
  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }
  bool HexUnits(size_t digits, unsigned& value) {
    // Checked before any digit is read, so the loop cannot run past the line.
    if (m_at + digits > m_line.size()) return false;
    value = 0;
    for (size_t i = 0; i < digits; ++i) {
      const int h = Hex(m_line[m_at++]);
      if (h < 0) return false;
      value = value * 16 + static_cast<unsigned>(h);
    }
    return true;
  }
  static void AppendUnit(std::u16string& wide, char32_t c) {
    // The reverse of the joining in the wide AppendQuoted: 0x1F600 less 0x10000 is 0xF600, which
    // splits into D83D and DE00.
    if (c >= 0x10000) {
      wide += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      wide += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<char16_t>(c);
    }
  }
  // Exactly one of narrow and wide is given.
  bool QuotedText(std::string* narrow, std::u16string* wide) {
    if (!Accept('"')) return false;
    while (!AtEnd()) {
      const char c = m_line[m_at];
      if (c == '"') {
        ++m_at;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
      if (c != '\\') {
        char32_t codePoint = 0;
        const size_t n = Utf8Length(m_line, m_at, &codePoint);
        // Raw bytes must be valid UTF-8. A narrow text with other bytes has to carry them as \xHH.
        if (n == 0) return false;
        if (narrow) narrow->append(m_line.substr(m_at, n));
        else AppendUnit(*wide, codePoint);
        m_at += n;
        continue;
      }
      if (++m_at >= m_line.size()) return false;
      const char e = m_line[m_at++];
      unsigned value = 0;
      switch (e) {
        case '\\': case '"': value = static_cast<unsigned char>(e); break;
        case 'n': value = '\n'; break;
        case 'r': value = '\r'; break;
        case 't': value = '\t'; break;
        case 'x':
          // In wide text it names a control character (the writer's form for them).
          if (!HexUnits(2, value) || (wide && value >= 0x80)) return false;
          if (narrow) *narrow += static_cast<char>(value);
          else *wide += static_cast<char16_t>(value);
          // The unit is already stored, and going on to the append after the switch would store it
          // twice.
          continue;
        case 'u':
          if (!HexUnits(4, value)) return false;
          if (wide) {
            *wide += static_cast<char16_t>(value);
            continue;
          }
          // A surrogate has no UTF-8 form, so narrow text refuses it, while wide text takes it as
          // a plain unit and so gets an unpaired one back as it was.
          if (value >= 0xD800 && value <= 0xDFFF) return false;
          AppendUtf8(*narrow, value);
          continue;
        default: return false;
      }
      if (narrow) *narrow += static_cast<char>(value);
      else *wide += static_cast<char16_t>(value);
    }
    // The line ended before the closing quote.
    return false;
  }

  std::string_view m_line;
  size_t m_at = 0;
};

// A whole number or decimal text; from_chars refuses a leading '+', which the writer never
// makes.
template <class T>
bool ParseNumber(std::string_view text, T& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // All of the text must be used and the number must fit its type, so "12a", "" and an int32_t of
  // 3000000000 are refused.
  return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// The value of a type at the reader: a quoted text, or one number (scalar) or a list.
bool ParseValue(LineReader& reader, int type, SettingValue& value) {
  if (type == STS_STRING) return reader.Quoted(value.text);
  if (type == STS_USTRING) return reader.Quoted(value.wide);
  const std::string_view list = reader.Until(";");
  size_t at = 0;
  // The loop runs once more after a trailing comma: "1,2," has size 4, at becomes 4 after the 2,
  // and the empty element that follows is refused. For "1,2" at becomes 4 with size 3, and the
  // loop ends.
  do {
    const size_t comma = std::min(list.find(',', at), list.size());
    const std::string_view element = list.substr(at, comma - at);
    at = comma + 1;
    if (IsDoubleType(type)) {
      double d = 0;
      if (!ParseNumber(element, d)) return false;
      value.doubles.push_back(d);
    } else {
      int32_t i = 0;
      if (!ParseNumber(element, i)) return false;
      if (IsBoolType(type) && i != 0 && i != 1) return false;
      value.ints.push_back(i);
    }
  } while (at <= list.size());
  // Elements are pushed onto value, so this count holds only if value came in empty. A scalar
  // given as "1,2" is refused here.
  return IsArrayType(type) || value.ints.size() + value.doubles.size() == 1;
}

// "name":value,... of an enumerated setting's definition.
bool ParseEnumValues(LineReader& reader, std::vector<std::pair<std::string, int32_t>>& values) {
  do {
    std::string name;
    int32_t number = 0;
    // The number stops before a comma, which the loop accepts to go on, or before a semicolon,
    // which is left for ParseAttributes.
    if (!reader.Quoted(name) || !reader.Accept(':') || !ParseNumber(reader.Until(",;"), number)) return false;
    values.emplace_back(std::move(name), number);
  } while (reader.Accept(','));
  return true;
}

// ;user ;flags=N ;default=V ;enum=... after the value.
bool ParseAttributes(LineReader& reader, SettingFileEntry& entry) {
  bool hasDefault = false;
  while (reader.Accept(';')) {
    const std::string_view key = reader.Until("=;");
    if (key == "user") {
      entry.user = true;
      continue;
    }
    if (!reader.Accept('=')) return false;
    if (key == "flags") {
      if (!ParseNumber(reader.Until(";"), entry.flags)) return false;
    } else if (key == "default") {
      if (hasDefault || !ParseValue(reader, entry.type, entry.defaults)) return false;
      hasDefault = true;
    } else if (key == "enum") {
      if (!entry.enumValues.empty() || !ParseEnumValues(reader, entry.enumValues)) return false;
    } else {
      return false;
    }
  }
  // Text that no attribute took, such as the =1 of ";user=1", makes the line wrong.
  if (!reader.AtEnd()) return false;
  if (!entry.user) return true;
  // A definition to make again must be whole and fit its value.
  if (!hasDefault) entry.defaults = entry.value;
  // A default of two elements for a value of three is refused, and so are enum names on a type
  // that is not enumerated, or an enumerated type without them.
  const bool sameSize = entry.defaults.ints.size() == entry.value.ints.size() &&
                        entry.defaults.doubles.size() == entry.value.doubles.size();
  return sameSize && IsEnumType(entry.type) == !entry.enumValues.empty();
}

// Reads strictly left to right, so for x=ai:1,2;user the name ends at the first =, the token ai at
// the colon, and the value at the semicolon. The entry must be fresh, and is half filled when this
// returns false.
bool ParseEntry(std::string_view line, SettingFileEntry& entry) {
  LineReader reader(line);
  entry.name.assign(reader.Until("="));
  if (!SettingTree::ValidName(entry.name) || !reader.Accept('=')) return false;
  entry.type = TypeOf(reader.Until(":"));
  if (entry.type == STS_UNDEFINED || !reader.Accept(':')) return false;
  return ParseValue(reader, entry.type, entry.value) && ParseAttributes(reader, entry);
}

}  // namespace

void SettingFile::AppendLine(std::string& out, std::string_view fullName, const SettingDefinition& definition,
                             const SettingValue& value) {
  // The name goes out without quotes or escapes; on reading it ends at the first = and must pass
  // ValidName.
  out.append(fullName);
  out += '=';
  out.append(TokenOf(definition.type));
  out += ':';
  AppendValue(out, definition.type, value);
  // The parser treats these parts as a definition because of the word user. The default is written
  // even when it equals the value, so the line stands on its own.
  if (definition.flags & STSFLG_USER) {
    out += ";user;flags=";
    AppendNumber(out, definition.flags);
    out += ";default=";
    AppendValue(out, definition.type, definition.defaults);
    if (!definition.enumValues.empty()) {
      out += ";enum=";
      for (size_t i = 0; i < definition.enumValues.size(); ++i) {
        if (i) out += ',';
        AppendQuoted(out, std::string_view(definition.enumValues[i].first));
        out += ':';
        AppendNumber(out, definition.enumValues[i].second);
      }
    }
  }
  out += '\n';
}

void SettingFile::AppendEnd(std::string& out, size_t count) {
  out += "#end ";
  AppendNumber(out, count);
  out += '\n';
}

bool SettingFile::HasHeader(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (text.substr(0, kHeader.size()) != kHeader) return false;
  text.remove_prefix(kHeader.size());
  // The header must fill its line, or "#TavrelixSettings 10" would pass for version 1.
  return text.empty() || text.front() == '\n' || text.substr(0, 2) == "\r\n";
}

// Entries are added as they are read, so after a false return the vector can hold a part of the
// file and must not be used. A file with just the header is valid and gives no entries.
bool SettingFile::Parse(std::string_view text, std::vector<SettingFileEntry>& entries, int& badLine) {
  entries.clear();
  badLine = 1;
  if (!HasHeader(text)) return false;
  size_t blockStart = 0;  // entries before it belong to closed blocks
  int lineNumber = 0;
  size_t at = 0;
  while (at < text.size()) {
    const size_t newline = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, newline - at);
    // When the last line has no newline, at becomes size + 1, which ends the loop after that line
    // has been handled.
    at = newline + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (lineNumber == 1 || line.empty()) continue;
    badLine = lineNumber;
    if (line.substr(0, 5) == "#end ") {
      size_t count = 0;
      // The count covers this block alone: after a closed block of 3 entries, 2 more lines need
      // "#end 2", not "#end 5".
      if (!ParseNumber(line.substr(5), count) || count != entries.size() - blockStart) return false;
      blockStart = entries.size();
    } else if (line.front() != '#') {
      SettingFileEntry entry;
      entry.line = lineNumber;
      if (!ParseEntry(line, entry)) return false;
      entries.push_back(std::move(entry));
    }
  }
  // Lines after the last block's end: the file was cut short.
  if (blockStart != entries.size()) {
    // The sizes differ, so there is at least one entry; the last one read is reported.
    badLine = entries.back().line;
    return false;
  }
  badLine = 0;
  return true;
}

}  // namespace quenbase
