// The registry-script language of the registrar, parsed into a tree before anything is
// written:
//
//   HKCR                                   root keys: HKCR/HKEY_CLASSES_ROOT,
//   {                                      HKCU/HKEY_CURRENT_USER, HKLM/HKEY_LOCAL_MACHINE
//     NoRemove CLSID                       NoRemove: kept on unregistration
//     {                                    ForceRemove: deleted (whole) before it is written
//       ForceRemove {GUID} = s 'Text'      Delete: deleted on registration
//       {                                  "= s '...'": the key's default value
//         val Name = s 'text'              named values: s text, d number (decimal or 0x),
//         InprocServer32 = s '%MODULE%'    b hex bytes
//       }
//     }
//   }
//
// Names and values are bare words or quoted with '...' ('' stands for one quote). In both,
// %NAME% is replaced by the registrar's replacement of that name (unknown names are an
// error) and %% by one %. A brace is a token only when it stands alone, so {GUID} names
// are bare words. Keywords (NoRemove, ForceRemove, Delete, val, s, d, b) are matched
// without regard to case, and only when bare.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "atl/atldef.h"

// Turns the text of a registry script into a tree of roots, keys and values without touching the
// registry. Parse first splits the whole text into m_tokens, expanding replacements on the way,
// then descends through ParseRoot, ParseKey and ParseTypedValue, which share the cursor m_pos.
// Each value ends up as the raw bytes that the registrar hands to RegSetValueExW. The first error
// ends the parse and leaves the caller's list empty.
ATL_BEGIN_NAMESPACE

// A value: the default value has an empty name.
struct CRegScriptValue {
  std::u16string name;
  DWORD type = REG_SZ;
  // Exact bytes of the value; for REG_SZ they include the terminating null.
  std::vector<BYTE> data;
};

// One key with its subtree. Values and subkeys are kept in separate lists, each in script order,
// so how val lines and subkeys were interleaved is not recorded.
struct CRegScriptKey {
  enum Mode { kPlain, kNoRemove, kForceRemove, kDelete };
  Mode mode = kPlain;
  std::u16string name;
  // Tells a key without a default value from one whose default is an empty string (= s '').
  bool hasDefault = false;
  CRegScriptValue defaultValue;
  std::vector<CRegScriptValue> values;
  std::vector<CRegScriptKey> subkeys;
};

// One root block. A root named twice in a script gives two entries, which are not merged; their
// order matters because the registrar walks them forwards or backwards.
struct CRegScriptRoot {
  HKEY hkey = nullptr;
  std::vector<CRegScriptKey> keys;
};

// The replacements a script sees: name -> text, names compared without regard to case.
typedef std::vector<std::pair<std::u16string, std::u16string>> CRegReplacements;

// Folds only A-Z, so other letters must match exactly. The registrar uses the same comparison when
// it adds a replacement, which keeps the names in the list distinct for Lookup.
inline bool _AtlRegEqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
    if (x != y) return false;
  }
  return true;
}

class CRegScriptParser {
 public:
  // A malformed script, a bad value or an unknown replacement: the parse error of the
  // registrar.
  static constexpr HRESULT kParseError = DISP_E_EXCEPTION;

  // Both arguments are held by reference, not copied: the text and the list must outlive the
  // parser.
  CRegScriptParser(std::u16string_view text, const CRegReplacements& replacements)
      : m_text(text), m_replacements(replacements) {}

  // Call it once per parser, as m_tokens and m_pos are not reset. An empty script succeeds with no
  // roots.
  HRESULT Parse(std::vector<CRegScriptRoot>& roots) {
    roots.clear();
    HRESULT hr = Tokenize();
    // The test of hr must come first: when Tokenize fails there may be no token for Peek to read.
    while (SUCCEEDED(hr) && Peek().kind != kEnd) {
      CRegScriptRoot root;
      hr = ParseRoot(root);
      if (SUCCEEDED(hr)) roots.push_back(std::move(root));
    }
    if (FAILED(hr)) roots.clear();
    return hr;
  }

 private:
  enum Kind { kWord, kQuoted, kOpen, kClose, kEquals, kEnd };
  struct Token {
    Kind kind;
    std::u16string text;
  };

  // ---- tokens -------------------------------------------------------------
  static bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xFEFF; }

  // Appends a kEnd token after the last real one, which the cursor relies on. IsSpace counts
  // U+FEFF as a space, so a byte order mark at the start of the text is skipped.
  HRESULT Tokenize() {
    size_t i = 0;
    while (true) {
      while (i < m_text.size() && IsSpace(m_text[i])) ++i;
      if (i == m_text.size()) break;
      Token token;
      HRESULT hr;
      if (m_text[i] == u'=') {
        token.kind = kEquals;
        ++i;
        hr = S_OK;
      } else if (m_text[i] == u'\'') {
        hr = ReadQuoted(i, token);
      } else {
        hr = ReadWord(i, token);
      }
      if (FAILED(hr)) return hr;
      // A run of braces becomes one token per brace, so "}}" closes two blocks. Quoted text is
      // exempt, which lets '{' be a name.
      if (token.kind == kWord && IsAllBraces(token.text)) {
        for (char16_t c : token.text) m_tokens.push_back({c == u'{' ? kOpen : kClose, {}});
      } else {
        m_tokens.push_back(std::move(token));
      }
    }
    m_tokens.push_back({kEnd, {}});
    return S_OK;
  }
  static bool IsAllBraces(const std::u16string& s) {
    for (char16_t c : s)
      if (c != u'{' && c != u'}') return false;
    return true;
  }
  // Enters with i on the opening quote and leaves it just past the closing one. Expansion waits
  // until the end of the string is found, so a quote inside a replacement cannot end it.
  HRESULT ReadQuoted(size_t& i, Token& token) {
    std::u16string raw;
    ++i;
    while (true) {
      if (i == m_text.size()) return kParseError;
      if (m_text[i] == u'\'') {
        if (i + 1 < m_text.size() && m_text[i + 1] == u'\'') {
          raw += u'\'';
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      raw += m_text[i++];
    }
    token.kind = kQuoted;
    return Expand(raw, token.text);
  }
  // Does not stop at braces, so {GUID} stays whole, while a=b splits into three tokens.
  HRESULT ReadWord(size_t& i, Token& token) {
    size_t start = i;
    while (i < m_text.size() && !IsSpace(m_text[i]) && m_text[i] != u'=' && m_text[i] != u'\'') ++i;
    token.kind = kWord;
    return Expand(m_text.substr(start, i - start), token.text);
  }
  // Replaces %NAME% and %%.
  HRESULT Expand(std::u16string_view raw, std::u16string& out) const {
    out.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != u'%') {
        out += raw[i];
        continue;
      }
      // The search starts after the opening %, so "50%%" finds an empty name and yields "50%". A %
      // with no partner is an error. Inserted text is not scanned again, so a % inside a
      // replacement stays as it is.
      size_t end = raw.find(u'%', i + 1);
      if (end == std::u16string_view::npos) return kParseError;
      std::u16string_view name = raw.substr(i + 1, end - i - 1);
      if (name.empty()) {
        out += u'%';
      } else {
        const std::u16string* value = Lookup(name);
        if (!value) return kParseError;
        out += *value;
      }
      i = end;
    }
    return S_OK;
  }
  const std::u16string* Lookup(std::u16string_view name) const {
    for (const auto& entry : m_replacements)
      if (_AtlRegEqualNoCase(entry.first, name)) return &entry.second;
    return nullptr;
  }

  const Token& Peek() const { return m_tokens[m_pos]; }
  // Stays on kEnd once there, so reading past the end yields kEnd again. The returned reference
  // remains valid after later calls because m_tokens no longer changes during parsing.
  const Token& Next() {
    const Token& t = m_tokens[m_pos];
    if (t.kind != kEnd) ++m_pos;
    return t;
  }
  bool PeekKeyword(const char16_t* keyword) const {
    return Peek().kind == kWord && _AtlRegEqualNoCase(Peek().text, keyword);
  }
  bool Accept(Kind kind) {
    if (Peek().kind != kind) return false;
    Next();
    return true;
  }

  // ---- grammar ------------------------------------------------------------
  HRESULT ParseRoot(CRegScriptRoot& root) {
    const Token& name = Next();
    if (name.kind != kWord) return kParseError;
    root.hkey = RootKey(name.text);
    if (!root.hkey || !Accept(kOpen)) return kParseError;
    while (!Accept(kClose)) {
      if (Peek().kind == kEnd) return kParseError;
      CRegScriptKey key;
      HRESULT hr = ParseKey(key, 1);
      if (FAILED(hr)) return hr;
      root.keys.push_back(std::move(key));
    }
    return S_OK;
  }
  // Returns a predefined handle, which needs no closing, or null for an unknown name.
  static HKEY RootKey(const std::u16string& name) {
    if (_AtlRegEqualNoCase(name, u"HKCR") || _AtlRegEqualNoCase(name, u"HKEY_CLASSES_ROOT")) return HKEY_CLASSES_ROOT;
    if (_AtlRegEqualNoCase(name, u"HKCU") || _AtlRegEqualNoCase(name, u"HKEY_CURRENT_USER")) return HKEY_CURRENT_USER;
    if (_AtlRegEqualNoCase(name, u"HKLM") || _AtlRegEqualNoCase(name, u"HKEY_LOCAL_MACHINE"))
      return HKEY_LOCAL_MACHINE;
    return nullptr;
  }
  HRESULT ParseName(std::u16string& name) {
    const Token& t = Next();
    // Quoted names can be empty, and an empty value name would make the registrar write the
    // default value instead.
    if ((t.kind != kWord && t.kind != kQuoted) || t.text.empty()) return kParseError;
    name = t.text;
    return S_OK;
  }
  // Keys nest no deeper than the registry allows, which also bounds the recursion.
  static constexpr int kMaxDepth = 512;
  // Expects a fresh key, as mode is set only when a keyword is found. The default value and the
  // block are both optional.
  HRESULT ParseKey(CRegScriptKey& key, int depth) {
    if (depth > kMaxDepth) return kParseError;
    // At most one keyword is taken, and the next token is the name: "ForceRemove Delete" means a
    // key called Delete. Without a keyword before it, a key of that name must be quoted.
    if (PeekKeyword(u"NoRemove")) {
      key.mode = CRegScriptKey::kNoRemove;
    } else if (PeekKeyword(u"ForceRemove")) {
      key.mode = CRegScriptKey::kForceRemove;
    } else if (PeekKeyword(u"Delete")) {
      key.mode = CRegScriptKey::kDelete;
    }
    if (key.mode != CRegScriptKey::kPlain) Next();
    HRESULT hr = ParseName(key.name);
    if (SUCCEEDED(hr) && Accept(kEquals)) {
      key.hasDefault = true;
      hr = ParseTypedValue(key.defaultValue);
    }
    if (FAILED(hr) || !Accept(kOpen)) return hr;
    while (!Accept(kClose)) {
      if (Peek().kind == kEnd) return kParseError;
      // A subkey called val must be quoted to avoid this branch.
      if (PeekKeyword(u"val")) {
        Next();
        CRegScriptValue value;
        hr = ParseName(value.name);
        if (SUCCEEDED(hr)) hr = Accept(kEquals) ? ParseTypedValue(value) : kParseError;
        if (FAILED(hr)) return hr;
        key.values.push_back(std::move(value));
      } else {
        CRegScriptKey subkey;
        hr = ParseKey(subkey, depth + 1);
        if (FAILED(hr)) return hr;
        key.subkeys.push_back(std::move(subkey));
      }
    }
    return S_OK;
  }
  // The type letter must be bare, but the text may be quoted or bare. If either is missing, a
  // brace, = or kEnd turns up in its place and fails the kind tests.
  HRESULT ParseTypedValue(CRegScriptValue& value) {
    const Token& type = Next();
    if (type.kind != kWord) return kParseError;
    const Token& text = Next();
    if (text.kind != kWord && text.kind != kQuoted) return kParseError;
    if (_AtlRegEqualNoCase(type.text, u"s")) return StringValue(text.text, value);
    if (_AtlRegEqualNoCase(type.text, u"d")) return DwordValue(text.text, value);
    if (_AtlRegEqualNoCase(type.text, u"b")) return BinaryValue(text.text, value);
    return kParseError;
  }
  static HRESULT StringValue(const std::u16string& text, CRegScriptValue& value) {
    value.type = REG_SZ;
    const BYTE* p = reinterpret_cast<const BYTE*>(text.c_str());
    // The extra character is the terminator, counted in the size of REG_SZ data: 'Text' gives (4 +
    // 1) * 2 = 10 bytes.
    value.data.assign(p, p + (text.size() + 1) * sizeof(char16_t));
    return S_OK;
  }
  static int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }
  static HRESULT DwordValue(const std::u16string& text, CRegScriptValue& value) {
    // A lone "0x" is too short to count as hex and then fails on the x as a decimal digit.
    const bool hex = text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X');
    const unsigned base = hex ? 16 : 10;
    if (text.empty()) return kParseError;
    uint64_t n = 0;
    for (size_t i = hex ? 2 : 0; i < text.size(); ++i) {
      int digit = HexDigit(text[i]);
      // HexDigit also accepts letters, so the base check is what rejects "1A" as decimal.
      if (digit < 0 || static_cast<unsigned>(digit) >= base) return kParseError;
      n = n * base + static_cast<unsigned>(digit);
      // Checked after each digit, so n stays far below the 64-bit limit. "0x1F" gives 1, then 1 *
      // 16 + 15 = 31; 4294967296 is refused.
      if (n > 0xFFFFFFFFu) return kParseError;
    }
    const DWORD dw = static_cast<DWORD>(n);
    value.type = REG_DWORD;
    const BYTE* p = reinterpret_cast<const BYTE*>(&dw);
    value.data.assign(p, p + sizeof(dw));
    return S_OK;
  }
  // Takes two digits per byte, without separators: "0aFF" gives 10 and 255. Empty text is accepted
  // and gives a value of no bytes.
  static HRESULT BinaryValue(const std::u16string& text, CRegScriptValue& value) {
    if (text.size() % 2) return kParseError;
    value.type = REG_BINARY;
    value.data.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
      int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
      if (hi < 0 || lo < 0) return kParseError;
      value.data.push_back(static_cast<BYTE>(hi * 16 + lo));
    }
    return S_OK;
  }

  std::u16string_view m_text;
  const CRegReplacements& m_replacements;
  std::vector<Token> m_tokens;
  size_t m_pos = 0;
};

ATL_END_NAMESPACE
