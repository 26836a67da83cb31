#include "registry/RegistryFormat.h"

#include <cstdio>
#include <cstring>

#include "registry/RegistryText.h"

namespace tav::registry {

namespace {

constexpr std::string_view kHeader = "TAVRELIX REGISTRY 1";
constexpr std::string_view kTrailer = "END";
constexpr std::string_view kPatch = "PATCH";
constexpr std::string_view kRootNames[kRootCount] = {"HKCR", "HKCU", "HKLM"};
constexpr char kHexDigits[] = "0123456789abcdef";

// ---------------------------------------------------------------------------
// Value data as UTF-16 code units.

std::u16string Units(const std::vector<BYTE>& data) {
  std::u16string units(data.size() / 2, u'\0');
  std::memcpy(units.data(), data.data(), units.size() * sizeof(char16_t));
  return units;
}

void AppendUnits(std::vector<BYTE>& data, std::u16string_view units) {
  const size_t at = data.size();
  data.resize(at + (units.size() + 1) * sizeof(char16_t), 0);
  std::memcpy(data.data() + at, units.data(), units.size() * sizeof(char16_t));
}

// The text of a string value when its data is exactly one NUL-terminated string.
bool StringText(const std::vector<BYTE>& data, std::string& text) {
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  std::u16string units = Units(data);
  if (units.back() != u'\0') return false;
  units.pop_back();
  return units.find(u'\0') == std::u16string::npos && ToFileText(units, text);
}

// The items of a multi-string value when its data is non-empty NUL-terminated strings
// followed by one more NUL.
bool MultiText(const std::vector<BYTE>& data, std::vector<std::string>& items) {
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  std::u16string units = Units(data);
  if (units.back() != u'\0') return false;
  units.pop_back();
  std::u16string_view rest(units);
  while (!rest.empty()) {
    const size_t end = rest.find(u'\0');
    if (end == 0 || end == std::u16string_view::npos) return false;
    std::string item;
    if (!ToFileText(rest.substr(0, end), item)) return false;
    items.push_back(std::move(item));
    rest.remove_prefix(end + 1);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Writing.

void AppendHexByte(std::string& out, unsigned byte) {
  out += kHexDigits[(byte >> 4) & 15];
  out += kHexDigits[byte & 15];
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          AppendHexByte(out, c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// Key names in section lines: '%' and control characters as %XX.
void AppendKeyName(std::string& out, std::string_view name) {
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '%' || c < 0x20 || c == 0x7F) {
      out += '%';
      AppendHexByte(out, c);
    } else {
      out += ch;
    }
  }
}

void AppendHexData(std::string& out, const std::vector<BYTE>& data) {
  for (size_t i = 0; i < data.size(); ++i) {
    if (i) out += ',';
    AppendHexByte(out, data[i]);
  }
}

// A little-endian number as hexadecimal digits, most significant first.
void AppendNumber(std::string& out, const std::vector<BYTE>& data) {
  for (size_t i = data.size(); i-- > 0;) AppendHexByte(out, data[i]);
}

void AppendData(std::string& out, const Value& value) {
  std::string text;
  std::vector<std::string> items;
  switch (value.type) {
    case REG_SZ:
      if (StringText(value.data, text)) return AppendQuoted(out, text);
      break;
    case REG_EXPAND_SZ:
      if (StringText(value.data, text)) {
        out += "expand:";
        return AppendQuoted(out, text);
      }
      break;
    case REG_MULTI_SZ:
      if (MultiText(value.data, items)) {
        out += "multi:";
        for (size_t i = 0; i < items.size(); ++i) {
          if (i) out += ',';
          AppendQuoted(out, items[i]);
        }
        return;
      }
      break;
    case REG_DWORD:
      if (value.data.size() == 4) {
        out += "dword:";
        return AppendNumber(out, value.data);
      }
      break;
    case REG_QWORD:
      if (value.data.size() == 8) {
        out += "qword:";
        return AppendNumber(out, value.data);
      }
      break;
    case REG_BINARY:
      out += "hex:";
      return AppendHexData(out, value.data);
    default:
      break;
  }
  // Any other type, or data that the typed forms cannot hold exactly.
  char type[16];
  std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(value.type));
  out += type;
  AppendHexData(out, value.data);
}

bool AppendValue(std::string& out, const Value& value) {
  if (value.name.empty()) {
    out += '@';
  } else {
    std::string name;
    if (!ToFileText(value.name, name)) return false;
    AppendQuoted(out, name);
  }
  out += '=';
  AppendData(out, value);
  out += '\n';
  return true;
}

// Writes the section of key (unless it is a root without values) and those of its subkeys.
bool AppendKey(std::string& out, const Key& key, std::string& path, bool isRoot) {
  if (!isRoot || !key.Values().empty()) {
    out += "\n[";
    out += path;
    out += "]\n";
    for (const Value& value : key.Values())
      if (!AppendValue(out, value)) return false;
  }
  std::string name;
  for (const auto& child : key.Children()) {
    if (!ToFileText(child->Name(), name)) return false;
    const size_t mark = path.size();
    path += '\\';
    AppendKeyName(path, name);
    if (!AppendKey(out, *child, path, false)) return false;
    path.resize(mark);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Reading. Each function consumes what it reads from the front of its view.

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ReadHexByte(std::string_view& s, unsigned& byte) {
  if (s.size() < 2) return false;
  const int hi = HexValue(s[0]), lo = HexValue(s[1]);
  if (hi < 0 || lo < 0) return false;
  byte = static_cast<unsigned>(hi * 16 + lo);
  s.remove_prefix(2);
  return true;
}

bool ReadPrefix(std::string_view& s, std::string_view prefix) {
  if (s.substr(0, prefix.size()) != prefix) return false;
  s.remove_prefix(prefix.size());
  return true;
}

bool ReadQuoted(std::string_view& s, std::u16string& text) {
  if (!ReadPrefix(s, "\"")) return false;
  std::string raw;
  while (!s.empty() && s[0] != '"') {
    char c = s[0];
    s.remove_prefix(1);
    if (c == '\\') {
      if (s.empty()) return false;
      const char e = s[0];
      s.remove_prefix(1);
      unsigned byte = 0;
      switch (e) {
        case '\\': c = '\\'; break;
        case '"': c = '"'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'x':
          if (!ReadHexByte(s, byte)) return false;
          c = static_cast<char>(byte);
          break;
        default: return false;
      }
    }
    raw += c;
  }
  return ReadPrefix(s, "\"") && FromFileText(raw, text);
}

bool ReadHexData(std::string_view& s, std::vector<BYTE>& data) {
  while (!s.empty()) {
    if (!data.empty() && !ReadPrefix(s, ",")) return false;
    unsigned byte = 0;
    if (!ReadHexByte(s, byte)) return false;
    data.push_back(static_cast<BYTE>(byte));
  }
  return true;
}

bool ReadNumber(std::string_view s, size_t bytes, std::vector<BYTE>& data) {
  if (s.size() != bytes * 2) return false;
  data.assign(bytes, 0);
  for (size_t i = bytes; i-- > 0;) {
    unsigned byte = 0;
    if (!ReadHexByte(s, byte)) return false;
    data[i] = static_cast<BYTE>(byte);
  }
  return true;
}

bool ReadStringData(std::string_view& s, std::vector<BYTE>& data) {
  std::u16string text;
  if (!ReadQuoted(s, text)) return false;
  AppendUnits(data, text);
  return true;
}

bool ReadData(std::string_view s, DWORD& type, std::vector<BYTE>& data) {
  if (!s.empty() && s[0] == '"') {
    type = REG_SZ;
    return ReadStringData(s, data) && s.empty();
  }
  if (ReadPrefix(s, "expand:")) {
    type = REG_EXPAND_SZ;
    return ReadStringData(s, data) && s.empty();
  }
  if (ReadPrefix(s, "multi:")) {
    type = REG_MULTI_SZ;
    while (!s.empty()) {
      if (!data.empty() && !ReadPrefix(s, ",")) return false;
      const size_t before = data.size();
      if (!ReadStringData(s, data) || data.size() == before + 2) return false;  // items are never empty
    }
    data.push_back(0);
    data.push_back(0);
    return true;
  }
  if (ReadPrefix(s, "dword:")) {
    type = REG_DWORD;
    return ReadNumber(s, 4, data);
  }
  if (ReadPrefix(s, "qword:")) {
    type = REG_QWORD;
    return ReadNumber(s, 8, data);
  }
  if (ReadPrefix(s, "hex:")) {
    type = REG_BINARY;
    return ReadHexData(s, data);
  }
  if (ReadPrefix(s, "hex(")) {
    uint64_t t = 0;
    size_t digits = 0;
    for (; !s.empty() && HexValue(s[0]) >= 0 && digits < 8; ++digits, s.remove_prefix(1)) t = t * 16 + HexValue(s[0]);
    type = static_cast<DWORD>(t);
    return digits > 0 && ReadPrefix(s, "):") && ReadHexData(s, data);
  }
  return false;
}

// A key name as the writer escapes it. A name the API could never create or open (a NUL
// or a backslash in it, or a raw control character, which the writer never leaves
// unescaped) makes the file damaged.
bool ReadKeyName(std::string_view escaped, std::u16string& name) {
  std::string raw;
  while (!escaped.empty()) {
    char c = escaped[0];
    escaped.remove_prefix(1);
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    if (c == '%') {
      unsigned byte = 0;
      if (!ReadHexByte(escaped, byte) || byte == 0 || byte == '\\') return false;
      c = static_cast<char>(byte);
    }
    raw += c;
  }
  return !raw.empty() && FromFileText(raw, name);
}

class Parser {
 public:
  explicit Parser(Tree& tree) : tree_(tree) {}

  // In a patch, a section replaces its key's values and "[-path]" removes a key.
  void StartPatch() {
    patch_ = true;
    key_ = nullptr;
  }

  bool Line(std::string_view line) {
    if (line.empty() || line[0] == ';') return true;
    if (line[0] != '[' || line.back() != ']') return key_ && ValueLine(line);
    std::string_view path = line.substr(1, line.size() - 2);
    if (patch_ && !path.empty() && path[0] == '-') return Removal(path.substr(1));
    if (!Section(path)) return false;
    if (patch_) key_->ClearValues();
    return true;
  }

 private:
  // Walks the path, making the keys on it; with removeLast, removes its last key instead.
  bool Section(std::string_view path, bool removeLast = false) {
    size_t end = path.find('\\');
    const std::string_view rootName = path.substr(0, end);
    key_ = nullptr;
    for (int i = 0; i < kRootCount; ++i)
      if (rootName == kRootNames[i]) key_ = &tree_.roots[i];
    if (!key_) return false;
    std::u16string name;
    size_t depth = 0;
    while (end != std::string_view::npos) {
      path.remove_prefix(end + 1);
      end = path.find('\\');
      if (!ReadKeyName(path.substr(0, end), name) || name.size() > kMaxKeyNameChars || ++depth > kMaxKeyDepth)
        return false;
      if (removeLast && end == std::string_view::npos) {
        key_->RemoveChild(name);
        key_ = nullptr;
        return true;
      }
      key_ = &key_->AddChild(name);
    }
    return !removeLast;  // a root is never removed
  }

  bool Removal(std::string_view path) { return Section(path, true); }

  bool ValueLine(std::string_view line) {
    std::u16string name;
    if (!ReadPrefix(line, "@") && !(ReadQuoted(line, name) && !name.empty())) return false;
    if (!ReadPrefix(line, "=")) return false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!ReadData(line, type, data)) return false;
    key_->SetValue(name, type, std::move(data));
    return true;
  }

  Tree& tree_;
  Key* key_ = nullptr;
  bool patch_ = false;
};

// Appends the path of a key below a root as a section names it.
bool AppendPath(std::string& out, Root root, const KeyPath& names) {
  out += kRootNames[static_cast<int>(root)];
  std::string name;
  for (const std::u16string& component : names) {
    if (!ToFileText(component, name)) return false;
    out += '\\';
    AppendKeyName(out, name);
  }
  return true;
}

// The patch line of one change: the key's section with all its values, or its removal.
bool AppendChange(std::string& out, const Tree& tree, const Change& change) {
  if (change.removed) {
    out += "[-";
    if (!AppendPath(out, change.root, change.path)) return false;
    out += "]\n";
    return true;
  }
  // Named as the keys were made, which may differ in case from the caller's spelling.
  const Key* key = &tree.RootKey(change.root);
  KeyPath names;
  for (const std::u16string& component : change.path) {
    key = key->Child(component);
    if (!key) return true;  // removed later; a later removal line says so
    names.push_back(key->Name());
  }
  out += '[';
  if (!AppendPath(out, change.root, names)) return false;
  out += "]\n";
  for (const Value& value : key->Values())
    if (!AppendValue(out, value)) return false;
  return true;
}

// The length of the line that starts text (its newline included), or npos for a cut line.
size_t LineLength(std::string_view text) {
  const size_t end = text.find('\n');
  return end == std::string_view::npos ? end : end + 1;
}

std::string_view LineOf(std::string_view text, size_t length) {
  std::string_view line = text.substr(0, length - 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Applies the whole patches at the front of text, complete telling where they end; a cut
// last one (its end line missing) is left out. False for anything else after the tree.
bool ParsePatches(std::string_view text, Parser& parser, size_t& complete) {
  size_t at = 0;
  while (at < text.size()) {
    const std::string_view rest = text.substr(at);
    const size_t first = LineLength(rest);
    if (first == std::string_view::npos || LineOf(rest, first) != kPatch)
      return kPatch.substr(0, rest.size()) == rest.substr(0, kPatch.size()) && rest.size() <= kPatch.size();
    size_t end = first;  // find the patch's end line before reading any of it
    size_t length = 0;
    while ((length = LineLength(rest.substr(end))) != std::string_view::npos && LineOf(rest.substr(end), length) != kTrailer)
      end += length;
    if (length == std::string_view::npos) return true;  // a patch cut short: never finished, so never there
    parser.StartPatch();
    for (size_t line = first; line < end;) {
      const size_t n = LineLength(rest.substr(line));
      if (!parser.Line(LineOf(rest.substr(line), n))) return false;
      line += n;
    }
    at += end + length;
    complete = at;
  }
  return true;
}

}  // namespace

bool FormatRegistry(const Tree& tree, std::string& out) {
  out.clear();
  out += kHeader;
  out += "\n; Keys are sections [ROOT\\path]; values are @=default or \"name\"=data below them.\n";
  std::string path;
  for (int i = 0; i < kRootCount; ++i) {
    path = kRootNames[i];
    if (!AppendKey(out, tree.roots[i], path, true)) return false;
  }
  out += '\n';
  out += kTrailer;
  out += '\n';
  return true;
}

bool FormatPatch(const Tree& tree, std::string& out) {
  out.clear();
  out += kPatch;
  out += '\n';
  for (const Change& change : tree.changes)
    if (!AppendChange(out, tree, change)) return false;
  out += kTrailer;
  out += '\n';
  return true;
}

bool ParseRegistry(std::string_view text, Tree& tree, FileParts* parts) {
  tree.Clear();
  Parser parser(tree);
  bool first = true;
  size_t at = 0;
  while (at < text.size()) {
    const size_t length = LineLength(text.substr(at));
    if (length == std::string_view::npos) return false;  // a cut last line
    const std::string_view line = LineOf(text.substr(at), length);
    at += length;
    if (first) {
      if (line != kHeader) return false;
      first = false;
    } else if (line == kTrailer) {
      size_t patches = 0;
      if (!ParsePatches(text.substr(at), parser, patches)) return false;
      if (parts) *parts = FileParts{at, at + patches};
      return true;
    } else if (!parser.Line(line)) {
      return false;
    }
  }
  return false;  // no end line
}

}  // namespace tav::registry
