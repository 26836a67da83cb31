// The Reg* functions' meaning: keys, values, deletion, enumeration, bad input.
#include "registry_fixture.h"

namespace {

// Checks the Reg* calls from inside one process: what they return, what they write to their output
// arguments, and which error code each wrong use gives. Tests build keys with the fixture's Create
// and Set, then read them back through the API. Where the stored form matters they call Reopen
// first, and open the key again or repeat the checks on the copy. Sizes of data are in bytes and
// lengths of names in characters, which the expected numbers depend on.
std::u16string EnumKey(HKEY key, DWORD index, LONG* error = nullptr) {
  char16_t name[256];
  DWORD chars = 256;
  const LONG result = RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
  if (error) *error = result;
  return result == ERROR_SUCCESS ? std::u16string(name, chars) : std::u16string();
}

std::u16string EnumValueName(HKEY key, DWORD index) {
  char16_t name[256];
  DWORD chars = 256;
  return RegEnumValueW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS
             ? std::u16string(name, chars)
             : u"<none>";
}

}  // namespace

TEST_F(RegistryTest, CreateReportsNewThenExistingKeyAndOpenFindsItInAnyCase) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Tav.Test\\Sub\\Leaf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"TAV.TEST\\sub\\leaf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);

  // The case of the first creation is kept.
  HKEY parent = Open(u"tav.test\\SUB");
  EXPECT_EQ(EnumKey(parent, 0), u"Leaf");
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Tav.Test\\Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // key still held the value of the closed handle, so this shows that a failed open sets its
  // result to null.
  EXPECT_EQ(key, nullptr);
}

TEST_F(RegistryTest, ValuesOfEveryTypeReadBackExactly) {
  HKEY key = Create(u"Types");
  // Mixes characters that need escaping in the file's quoted text with ones of two, three and four
  // bytes in UTF-8. The last takes two char16_t units.
  const std::u16string text = u"quote \" back \\ tab\t line\n é 漢 😀";
  const struct {
    // Besides ordinary values, the table has data that does not fit its type: text without a
    // terminator, three bytes of text, a two-byte DWORD, a lone surrogate and an unknown type
    // number. The bytes must come back unchanged, neither completed nor rejected.
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
  } cases[] = {
      {u"", REG_SZ, Text(u"default")},
      {u"sz", REG_SZ, Text(text)},
      {u"expand", REG_EXPAND_SZ, Text(u"%HOME%/x")},
      {u"multi", REG_MULTI_SZ, Text(std::u16string(u"one\0two\0", 8))},
      {u"emptyMulti", REG_MULTI_SZ, Text(u"")},
      {u"binary", REG_BINARY, {0x00, 0xFF, 0x10}},
      {u"emptyBinary", REG_BINARY, {}},
      {u"dword", REG_DWORD, {0x2A, 0, 0, 0}},
      {u"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
      {u"none", REG_NONE, {}},
      {u"unterminated", REG_SZ, Text(u"abc", false)},
      {u"oddLength", REG_SZ, {'a', 0, 'b'}},
      {u"shortDword", REG_DWORD, {1, 2}},
      {u"loneSurrogate", REG_SZ, Text(u"\xD800x")},
      {u"customType", 0x1234, {9}},
  };
  for (const auto& c : cases) ASSERT_EQ(Set(key, c.name, c.type, c.data), ERROR_SUCCESS) << "value " << tav::ToUtf8(c.name);

  // All values are set before the switch to the copy, so the loop below compares what went through
  // the file's text.
  Reopen();
  key = Open(u"Types");
  for (const auto& c : cases) {
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(Get(key, c.name, type, data), ERROR_SUCCESS) << "value " << tav::ToUtf8(c.name);
    EXPECT_EQ(type, c.type) << "value " << tav::ToUtf8(c.name);
    EXPECT_EQ(data, c.data) << "value " << tav::ToUtf8(c.name);
  }
}

TEST_F(RegistryTest, QueryAsksForTheSizeAndRefusesAShortBuffer) {
  HKEY key = Create(u"Sizes");
  ASSERT_EQ(Set(key, u"name", REG_SZ, Text(u"hello")), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  // Five characters and the terminator, two bytes each: (5 + 1) * 2 = 12.
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(type, REG_SZ);

  BYTE buffer[12];
  std::fill(std::begin(buffer), std::end(buffer), 0xCC);
  // One byte less than needed. The call must report 12, leave the 0xCC filler in the first byte,
  // and so hand the next call a size that is just enough.
  size = 11;
  EXPECT_EQ(RegQueryValueExW(key, u"name", nullptr, nullptr, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(buffer[0], 0xCC);
  EXPECT_EQ(RegQueryValueExW(key, u"name", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"hello");

  EXPECT_EQ(RegQueryValueExW(key, u"NAME", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);  // any case
  EXPECT_EQ(RegQueryValueExW(key, u"other", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(key, u"name", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);  // no default
}

TEST_F(RegistryTest, DefaultValuesThroughSetValueAndQueryValue) {
  // Setting the default value makes the whole path. Prog.Id therefore exists without a default
  // value of its own, which the empty read below needs.
  ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, u"Prog.Id\\CLSID", REG_SZ, u"{1}", 0), ERROR_SUCCESS);
  char16_t text[16];
  LONG size = sizeof text;
  EXPECT_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, u"Prog.Id\\CLSID", text, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"{1}");
  // The size counts bytes with the terminator: (3 + 1) * 2 = 8.
  EXPECT_EQ(size, 8);
  // A key without a default value reads as empty text; a missing key is not found.
  size = sizeof text;
  EXPECT_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, u"Prog.Id", text, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"");
  EXPECT_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, u"Prog.Missing", text, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, u"Prog.Id", REG_DWORD, u"x", 0), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, GetValueExpandsTerminatesAndRestrictsTypes) {
  setenv("TAV_REG_TEST_DIR", "/opt/x", 1);
  HKEY key = Create(u"Get");
  // One variable is set and the other is not. The unset one must stay in the result as written,
  // percent signs included.
  ASSERT_EQ(Set(key, u"expand", REG_EXPAND_SZ, Text(u"%TAV_REG_TEST_DIR%/lib%TAV_REG_UNSET%")), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"raw", REG_SZ, Text(u"abc", false)), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"number", REG_DWORD, {7, 0, 0, 0}), ERROR_SUCCESS);

  char16_t text[64];
  DWORD type = 0, size = sizeof text;
  ASSERT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, u"Get", u"expand", RRF_RT_REG_SZ, &type, text, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"/opt/x/lib%TAV_REG_UNSET%");
  // The stored type is REG_EXPAND_SZ, but the expanded text is reported as REG_SZ and passes the
  // REG_SZ filter.
  EXPECT_EQ(type, REG_SZ);
  size = sizeof text;
  ASSERT_EQ(RegGetValueW(key, nullptr, u"raw", RRF_RT_REG_SZ, nullptr, text, &size), ERROR_SUCCESS);
  // Six bytes were stored for "abc", and two more make 8.
  EXPECT_EQ(size, 8u);  // the missing terminator is added
  EXPECT_EQ(std::u16string(text), u"abc");

  DWORD number = 0;
  size = sizeof number;
  EXPECT_EQ(RegGetValueW(key, nullptr, u"number", RRF_RT_DWORD, nullptr, &number, &size), ERROR_SUCCESS);
  EXPECT_EQ(number, 7u);
  size = sizeof text;
  // text still holds "abc" from the read above, so the zero at its start can only come from
  // RRF_ZEROONFAILURE.
  EXPECT_EQ(RegGetValueW(key, nullptr, u"number", RRF_RT_REG_SZ | RRF_ZEROONFAILURE, nullptr, text, &size),
            ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(text[0], u'\0');
  // Flags of 0 allow no type at all, which is an error of the caller and not a type mismatch.
  EXPECT_EQ(RegGetValueW(key, nullptr, u"number", 0, nullptr, nullptr, &size), ERROR_INVALID_PARAMETER);
  unsetenv("TAV_REG_TEST_DIR");
}

TEST_F(RegistryTest, DeleteKeyRefusesSubkeysAndDeleteTreeRemovesThem) {
  HKEY top = Create(u"Tree");
  Create(u"Tree\\A\\B");
  // This handle points into the subtree that is deleted below, to see what becomes of a handle
  // whose key goes away with its parent.
  HKEY inner = Open(u"Tree\\A\\B");
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Tree\\A"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Tree\\Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u""), ERROR_ACCESS_DENIED);  // a root stays

  ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Tree\\A"), ERROR_SUCCESS);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Tree\\A", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // A handle on a deleted key stays open but every use fails.
  DWORD size = 0;
  // The key never had a default value, so ERROR_FILE_NOT_FOUND would come back if the deletion
  // were not noticed first.
  EXPECT_EQ(RegQueryValueExW(inner, nullptr, nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCreateKeyExW(inner, u"C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_KEY_DELETED);

  // Without a subkey the tree call empties the key and keeps it.
  ASSERT_EQ(Set(top, u"v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
  Create(u"Tree\\Z");
  ASSERT_EQ(RegDeleteTreeW(top, nullptr), ERROR_SUCCESS);
  // Both counts start at 9 so that the zeros expected below must have been written by the call.
  DWORD subkeys = 9, values = 9;
  EXPECT_EQ(RegQueryInfoKeyW(top, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 0u);
  EXPECT_EQ(values, 0u);
  // The same call was refused for Tree\A while it had a subkey. Tree is empty by now, so it can
  // go, and top becomes a handle on a deleted key.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Tree"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(top, u"v"), ERROR_KEY_DELETED);
}

TEST_F(RegistryTest, EnumerationOrderIsStableAndInfoGivesCountsAndLengths) {
  HKEY key = Create(u"Enum");
  // The keys are made out of alphabetical order, so an enumeration in order of creation would fail
  // the check.
  for (const char16_t* name : {u"delta", u"Alpha", u"charlie", u"Bravo"}) Create(name, key);
  // Sorting would put "a" first, so finding "z" at index 0 shows that values keep the order in
  // which they were set.
  for (const char16_t* name : {u"z", u"a", u"longer name"}) ASSERT_EQ(Set(key, name, REG_BINARY, {1, 2, 3}), ERROR_SUCCESS);

  auto check = [&](HKEY k) {
    // Subkeys sorted without regard to case, values in the order they were made.
    EXPECT_EQ(EnumKey(k, 0), u"Alpha");
    EXPECT_EQ(EnumKey(k, 1), u"Bravo");
    EXPECT_EQ(EnumKey(k, 2), u"charlie");
    EXPECT_EQ(EnumKey(k, 3), u"delta");
    LONG error = 0;
    // Four subkeys take the indexes 0 to 3, so 4 is the first one past the end.
    EnumKey(k, 4, &error);
    EXPECT_EQ(error, ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(EnumValueName(k, 0), u"z");
    EXPECT_EQ(EnumValueName(k, 1), u"a");
    EXPECT_EQ(EnumValueName(k, 2), u"longer name");
    EXPECT_EQ(EnumValueName(k, 3), u"<none>");
  };
  // The same checks run on the live key and again on the copy, so the order has to survive being
  // written and read.
  check(key);
  Reopen();
  check(Open(u"Enum"));

  DWORD subkeys = 0, maxSubkey = 0, values = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &maxSubkey, nullptr, &values, &maxName, &maxData,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 4u);
  // Lengths leave out the terminator: "charlie" has 7 characters and "longer name" has 11. The
  // longest data is 3 bytes.
  EXPECT_EQ(maxSubkey, 7u);
  EXPECT_EQ(values, 3u);
  EXPECT_EQ(maxName, 11u);
  EXPECT_EQ(maxData, 3u);

  // Buffers too short for the name or the data.
  char16_t name[4];
  DWORD chars = 4;
  // Index 1 is "Bravo", whose 5 characters don't fit in 4.
  EXPECT_EQ(RegEnumKeyExW(key, 1, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  BYTE data[2];
  DWORD size = sizeof data;
  chars = 4;
  // The name "z" fits this time, so the error comes from the data: 3 bytes for a buffer of 2. The
  // size needed is still reported.
  EXPECT_EQ(RegEnumValueW(key, 0, name, &chars, nullptr, nullptr, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 3u);
}

TEST_F(RegistryTest, SoftwareClassesIsTheClassesRoot) {
  HKEY machine = nullptr;
  // The key is made through HKLM and then opened through HKCR and HKCU, the latter in another
  // case. All three paths have to lead to the same place.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\Mapped.Id", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &machine, nullptr),
            ERROR_SUCCESS);
  open_.push_back(machine);
  Open(u"Mapped.Id");
  HKEY user = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Classes\\mapped.id", 0, KEY_READ, &user), ERROR_SUCCESS);
  open_.push_back(user);
  // Other keys of HKLM and HKCU are their own.
  Create(u"Software\\Tavrelix", HKEY_CURRENT_USER);
  HKEY key = nullptr;
  // The key was made under HKCU only. Finding it here would mean that more than the Classes branch
  // is shared between the two roots.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tavrelix", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, BadInputGivesTheOriginalsCodes) {
  HKEY key = Create(u"Bad");
  // A second handle on the same key, so the refusals below depend on the access asked for when
  // opening and not on the key itself.
  HKEY readOnly = Open(u"Bad", KEY_READ);
  HKEY out = nullptr;
  // One character more than the 255 that Windows allows in a key name.
  const std::u16string longName(256, u'n');
  const BYTE byte = 1;
  DWORD size = 0;
  // The calls run while the table is being filled, in the order written, and the loop at the end
  // only compares. A wrong code therefore doesn't stop the later cases, and each failure is
  // printed with its description.
  const struct {
    const char* what;
    LONG result;
    LONG expected;
  } cases[] = {
      {"unknown handle", RegOpenKeyExW(reinterpret_cast<HKEY>(0x1234567), u"x", 0, KEY_READ, &out),
       ERROR_INVALID_HANDLE},
      {"closed handle", [&] {
         // The handle is closed twice, and the result of the second close is the one tested.
         HKEY k = nullptr;
         RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Bad", 0, KEY_READ, &k);
         RegCloseKey(k);
         return RegCloseKey(k);
       }(),
       ERROR_INVALID_HANDLE},
      {"null result", RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Bad", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER},
      {"null subkey on create", RegCreateKeyExW(key, nullptr, 0, nullptr, 0, 0, nullptr, &out, nullptr),
       ERROR_INVALID_PARAMETER},
      {"leading backslash", RegCreateKeyExW(key, u"\\x", 0, nullptr, 0, 0, nullptr, &out, nullptr),
       ERROR_BAD_PATHNAME},
      {"name too long", RegCreateKeyExW(key, longName.c_str(), 0, nullptr, 0, 0, nullptr, &out, nullptr),
       ERROR_INVALID_PARAMETER},
      {"null data with a size", RegSetValueExW(key, u"v", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS},
      {"set on a read-only handle", RegSetValueExW(readOnly, u"v", 0, REG_BINARY, &byte, 1), ERROR_ACCESS_DENIED},
      {"create below a read-only handle",
       RegCreateKeyExW(readOnly, u"new", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr), ERROR_ACCESS_DENIED},
      {"delete a missing value", RegDeleteValueW(key, u"none"), ERROR_FILE_NOT_FOUND},
      {"enumerate without a buffer", RegEnumKeyExW(key, 0, nullptr, &size, nullptr, nullptr, nullptr, nullptr),
       ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
}
