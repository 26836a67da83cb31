// The registrar: registry scripts applied to and removed from the program's private
// registry file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "test_interfaces.h"

using namespace ATL;

namespace {

// Applies registry scripts with CRegObject and reads the outcome back through plain registry
// calls, so the registrar never checks its own work. The small helpers each open a key, look at it
// and close it again. A table-driven test compares key states after registering and again after
// unregistering, and the remaining tests cover typed values, scripts that must be refused and the
// nesting limit. All of them work on the same registry under AtlTest names, so a key left behind
// by one case can change what a later one sees.
bool KeyExists(HKEY root, const char16_t* path) {
  HKEY hkey = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &hkey) != ERROR_SUCCESS) return false;
  RegCloseKey(hkey);
  return true;
}

// The text of a REG_SZ value (the default value when name is null), or nothing.
std::optional<std::u16string> Text(HKEY root, const char16_t* path, const char16_t* name = nullptr) {
  // The size passed to the query is in bytes, 512 here. A longer value makes the query fail and so
  // reads as nothing.
  char16_t buffer[256] = {};
  DWORD size = sizeof(buffer);
  DWORD type = 0;
  HKEY hkey = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &hkey) != ERROR_SUCCESS) return std::nullopt;
  LONG error = RegQueryValueExW(hkey, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(hkey);
  // A missing value and a value of another type give the same answer as a missing key.
  if (error != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  // The string is built up to the first null, so the terminator that the registry counts in size
  // does not become part of the text.
  return std::u16string(buffer);
}

// Returns the stored bytes of a value of exactly the expected type. An empty result can mean a
// missing key, a missing value, another type, more than 64 bytes, or a value that holds no data.
std::vector<BYTE> Bytes(HKEY root, const char16_t* path, const char16_t* name, DWORD expectedType) {
  BYTE buffer[64] = {};
  DWORD size = sizeof(buffer);
  DWORD type = 0;
  HKEY hkey = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &hkey) != ERROR_SUCCESS) return {};
  LONG error = RegQueryValueExW(hkey, name, nullptr, &type, buffer, &size);
  RegCloseKey(hkey);
  if (error != ERROR_SUCCESS || type != expectedType) return {};
  // The query has replaced the capacity in size with the stored length, for example 4 for a
  // REG_DWORD.
  return std::vector<BYTE>(buffer, buffer + size);
}

// Missing parent keys are made on the way, so one path such as AtlTest.Forced\Stale\Deep yields
// three keys. The assertion needs a void function and, when it fails, leaves only this helper and
// not the calling test.
void CreateKey(HKEY root, const char16_t* path) {
  HKEY hkey = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hkey, nullptr), ERROR_SUCCESS);
  RegCloseKey(hkey);
}

// The expected state of one key, with its path taken relative to HKEY_CLASSES_ROOT.
struct KeyState {
  const char16_t* path;
  bool exists;
  const char16_t* defaultValue;  // checked when not null
};

// One script with the key states expected after each half of its life. Keys listed in before stand
// for what other programs own or an older installation left.
struct ScriptCase {
  const char* what;
  std::vector<const char16_t*> before;  // keys under HKCR made before registration
  const char16_t* script;
  std::vector<KeyState> registered;
  std::vector<KeyState> unregistered;
};

// Checks every state even after a mismatch, because the expectations do not stop the loop; the
// trace names the key that failed.
void ExpectKeys(const std::vector<KeyState>& states) {
  for (const KeyState& state : states) {
    SCOPED_TRACE(::testing::Message() << "key " << tav::ToUtf8(state.path));
    EXPECT_EQ(KeyExists(HKEY_CLASSES_ROOT, state.path), state.exists);
    if (state.exists && state.defaultValue) {
      EXPECT_EQ(Text(HKEY_CLASSES_ROOT, state.path), state.defaultValue);
    }
  }
}

TEST(Registrar, AppliesAndRemovesScripts) {
  // In the quoting case '%NAME% it''s' becomes the key "AtlTest.Repl it's", and '100%% %name%'
  // becomes "100% AtlTest.Repl", which also shows that replacement names are matched without
  // regard to case.
  const ScriptCase cases[] = {
      {"plain keys are written and removed",
       {},
       u"HKCR\n{\n  AtlTest.Plain = s 'Plain Object'\n  {\n    CLSID = s '{5B1E0A01-0000-4000-8000-00000000C001}'\n"
       u"    Empty\n  }\n}\n",
       {{u"AtlTest.Plain", true, u"Plain Object"},
        {u"AtlTest.Plain\\CLSID", true, u"{5B1E0A01-0000-4000-8000-00000000C001}"},
        {u"AtlTest.Plain\\Empty", true, nullptr}},
       {{u"AtlTest.Plain", false, nullptr}}},
      {"NoRemove keeps the key and others' subkeys, removes the script's",
       {u"AtlTest.Shared\\Other"},
       u"HKCR { NoRemove AtlTest.Shared { AtlTest.Child = s 'c' } }",
       {{u"AtlTest.Shared\\AtlTest.Child", true, u"c"}, {u"AtlTest.Shared\\Other", true, nullptr}},
       {{u"AtlTest.Shared", true, nullptr},
        {u"AtlTest.Shared\\Other", true, nullptr},
        {u"AtlTest.Shared\\AtlTest.Child", false, nullptr}}},
      {"ForceRemove replaces the whole key and removes it whole",
       {u"AtlTest.Forced\\Stale\\Deep"},
       u"HKCR { ForceRemove AtlTest.Forced = s 'f' { Fresh } }",
       {{u"AtlTest.Forced", true, u"f"}, {u"AtlTest.Forced\\Fresh", true, nullptr}, {u"AtlTest.Forced\\Stale", false, nullptr}},
       {{u"AtlTest.Forced", false, nullptr}}},
      {"a plain key holding others' subkeys stays",
       {u"AtlTest.Kept\\Foreign"},
       u"HKCR { AtlTest.Kept { Mine } }",
       {{u"AtlTest.Kept\\Mine", true, nullptr}},
       {{u"AtlTest.Kept\\Mine", false, nullptr}, {u"AtlTest.Kept\\Foreign", true, nullptr}}},
      {"Delete removes a key on registration only",
       {u"AtlTest.Old\\Below"},
       u"HKCR { Delete AtlTest.Old }",
       {{u"AtlTest.Old", false, nullptr}},
       {{u"AtlTest.Old", false, nullptr}}},
      {"keys are removed in reverse order, so a later key inside an earlier one goes first",
       {},
       u"HKCR { AtlTest.Outer 'AtlTest.Outer\\Inner' = s 'i' }",
       {{u"AtlTest.Outer\\Inner", true, u"i"}},
       {{u"AtlTest.Outer", false, nullptr}}},
      {"quoted names, doubled quotes, replacements and %%",
       {},
       u"HKEY_CLASSES_ROOT { '%NAME% it''s' = s '100%% %name%' { %NAME%.Sub } }",
       {{u"AtlTest.Repl it's", true, u"100% AtlTest.Repl"}, {u"AtlTest.Repl it's\\AtlTest.Repl.Sub", true, nullptr}},
       {{u"AtlTest.Repl it's", false, nullptr}}},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char16_t* path : c.before) CreateKey(HKEY_CLASSES_ROOT, path);
    // A new registrar for each case keeps its replacements from reaching the next one.
    CRegObject registrar;
    // Needed before both calls below: unregistration expands the script again to learn which key
    // names to remove.
    registrar.AddReplacement(u"NAME", u"AtlTest.Repl");
    ASSERT_EQ(registrar.StringRegister(c.script), S_OK);
    ExpectKeys(c.registered);
    ASSERT_EQ(registrar.StringUnregister(c.script), S_OK);
    ExpectKeys(c.unregistered);
    ASSERT_EQ(registrar.StringUnregister(c.script), S_OK);  // nothing left to remove is fine
  }
  // These two cases leave keys behind by design, one through NoRemove and one through a foreign
  // subkey, so the test clears them itself.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u"AtlTest.Shared");
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u"AtlTest.Kept");
}

TEST(Registrar, WritesTypedNamedValuesUnderEitherRoot) {
  // The decimal number is the largest a DWORD can hold, so it must be read as unsigned. The binary
  // text mixes upper and lower case, and each pair of digits gives one byte.
  const char16_t* script =
      u"HKCU { AtlTest.Values { val Text = s 'x' val Number = d '0x10' val Decimal = d '4294967295' "
      u"val Raw = b '0aFF' } }";
  CRegObject registrar;
  ASSERT_EQ(registrar.StringRegister(script), S_OK);
  EXPECT_EQ(Text(HKEY_CURRENT_USER, u"AtlTest.Values", u"Text"), u"x");
  // Named variables give the comparisons below four bytes in the machine's own order to copy;
  // adding one to the address marks the end of the range.
  const DWORD sixteen = 16, max = 0xFFFFFFFFu;
  EXPECT_EQ(Bytes(HKEY_CURRENT_USER, u"AtlTest.Values", u"Number", REG_DWORD),
            std::vector<BYTE>(reinterpret_cast<const BYTE*>(&sixteen), reinterpret_cast<const BYTE*>(&sixteen + 1)));
  EXPECT_EQ(Bytes(HKEY_CURRENT_USER, u"AtlTest.Values", u"Decimal", REG_DWORD),
            std::vector<BYTE>(reinterpret_cast<const BYTE*>(&max), reinterpret_cast<const BYTE*>(&max + 1)));
  EXPECT_EQ(Bytes(HKEY_CURRENT_USER, u"AtlTest.Values", u"Raw", REG_BINARY), (std::vector<BYTE>{0x0A, 0xFF}));
  ASSERT_EQ(registrar.StringUnregister(script), S_OK);
  // The key has no NoRemove, so it goes together with its values.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"AtlTest.Values"));
}

TEST(Registrar, MalformedScriptFailsAndWritesNothing) {
  // 4294967296 is one more than a DWORD can hold. In the last script the first tree is well
  // formed, so finding no AtlTest.Bad afterwards shows that nothing is written until the whole
  // text has been parsed.
  const char16_t* scripts[] = {
      u"HKCR { AtlTest.Bad { Sub }",                           // unbalanced braces
      u"HKCR { AtlTest.Bad = s '%NOPE%' }",                    // unknown replacement
      u"HKCR { AtlTest.Bad = s '%MODULE }",                    // unterminated replacement
      u"HKCR { AtlTest.Bad = x 'y' }",                         // unknown value type
      u"HKCR { AtlTest.Bad { val N = d 'zz' } }",              // bad number
      u"HKCR { AtlTest.Bad { val N = d '4294967296' } }",      // number too large
      u"HKCR { AtlTest.Bad { val N = b 'abc' } }",             // odd hex digits
      u"HKCR { AtlTest.Bad = s 'unterminated }",               // open quote
      u"HKXX { AtlTest.Bad }",                                 // unknown root
      u"HKCR { AtlTest.Bad { val = s 'x' } }",                 // value without a name
      u"HKCR { AtlTest.Bad } HKCR { AtlTest.Bad2 = }",         // error after a good tree
  };
  for (const char16_t* script : scripts) {
    SCOPED_TRACE(tav::ToUtf8(script));
    CRegObject registrar;
    // Every kind of script error comes back as this one code.
    EXPECT_EQ(registrar.StringRegister(script), DISP_E_EXCEPTION);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"AtlTest.Bad"));
  }
}

// Keys nest as deep as the registry allows and no deeper; a script nested far deeper is
// refused before anything is written, without exhausting the stack.
TEST(Registrar, NestingDeeperThanTheRegistryIsAParseError) {
  // Builds a chain of depth keys below the root, with one closing brace more than depth for the
  // root's own. A depth of 2 gives HKCR { AtlTest.Deep { K { } } }.
  const auto nested = [](int depth) {
    std::u16string script = u"HKCR {";
    for (int i = 0; i < depth; ++i) script += i == 0 ? u" AtlTest.Deep {" : u" K {";
    for (int i = 0; i <= depth; ++i) script += u" }";
    return script;
  };
  // 513 is the first depth refused, and 100000 is there to overflow the stack of a parser that
  // recursed without a limit.
  for (int depth : {513, 100000}) {
    SCOPED_TRACE(depth);
    CRegObject registrar;
    // The temporary string lives until the end of the full expression, so its pointer stays valid
    // for the call.
    EXPECT_EQ(registrar.StringRegister(nested(depth).c_str()), DISP_E_EXCEPTION);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"AtlTest.Deep"));
  }
  CRegObject registrar;
  // Exactly 512 levels must still pass, which together with 513 above pins the limit from both
  // sides.
  ASSERT_EQ(registrar.StringRegister(nested(512).c_str()), S_OK);
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"AtlTest.Deep"));
  EXPECT_EQ(registrar.StringUnregister(nested(512).c_str()), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"AtlTest.Deep"));
}

}  // namespace
