// The setting store: the tree, values of every type, collections, made and deleted
// settings, and many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Quenbase.h"

namespace {

using namespace quenbase;

// Each test runs between its own kRecInitW and kRecQuit, so it begins with a freshly started
// store. The static helpers wrap one store call each, record a failure without stopping the test,
// and return the result so that a test can compare it in one expression. Most calls take a
// collection number, where 0 is the one present from the start, and a handle found by path or
// given by a create call.
class SettingStore : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs against a store that did
  // not start.
  void SetUp() override { ASSERT_EQ(kRecInitW(u"Maker", u"Product"), REC_OK); }
  void TearDown() override { EXPECT_EQ(kRecQuit(), REC_OK); }

  // With parent 0 the path starts at the root; otherwise it is relative to the given node. A
  // failed lookup is recorded with its name, and the test goes on.
  static HSETTING Handle(const char* name, HSETTING parent = 0) {
    HSETTING h = 0;
    EXPECT_EQ(kRecSettingGetHandle(parent, name, &h, nullptr), REC_OK) << name;
    return h;
  }
  // Building a std::string from a null pointer is undefined, so a missing name becomes a visible
  // text in the failed comparison.
  static std::string Name(HSETTING h) {
    LPCSTR name = nullptr;
    EXPECT_EQ(kRecSettingGetName(h, &name), REC_OK);
    return name ? name : "<null>";
  }
  // The odd starting value matches nothing the tests expect, so a call that fails without writing
  // cannot pass for a correct read.
  static int Int(int sid, HSETTING h) {
    int value = -12345;
    EXPECT_EQ(kRecSettingGetInt(sid, h, &value), REC_OK);
    return value;
  }
  // Asks twice: a null buffer only measures, then the text is fetched. The length leaves out the
  // terminator both ways, so "false,true" measures 10, gets 11 bytes, and is cut back to 10;
  // otherwise the trailing zero would spoil comparisons.
  static std::string Symbolic(int sid, HSETTING h) {
    int length = 0;
    EXPECT_EQ(kRecSettingGetSymbolic(sid, h, nullptr, &length), REC_OK);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    EXPECT_EQ(kRecSettingGetSymbolic(sid, h, text.data(), &length), REC_OK);
    text.resize(static_cast<size_t>(length));
    return text;
  }
  static HSETTING MakeInt(const char* name, int value, int flags = 0) {
    HSETTING h = 0;
    EXPECT_EQ(kRecSettingCreateInt(&h, STS_INT, 0, name, flags, value, nullptr), REC_OK) << name;
    return h;
  }
};

// The row with the null name ends the table and is not counted as an element. The values skip 3,
// which the tests use as a number that is not in the table.
const STSENUM kColours[] = {{"red", 1}, {"green", 2}, {"blue", 4}, {nullptr, 0}};

TEST_F(SettingStore, TheTreeIsReachedByPathCaseInsensitivelyAndInOrder) {
  // The empty path from parent 0 is the root itself. Its handle is not 0, so 0 stays free to mean
  // "from the root" or "no node".
  const HSETTING root = Handle("");
  EXPECT_NE(root, 0u);
  const HSETTING keep = Handle("Kernel.OcrMgr.Images.KeepOcrImage");
  EXPECT_EQ(Handle("kernel.ocrmgr.IMAGES.keepocrimage"), keep);
  EXPECT_EQ(Handle("Images.KeepOcrImage", Handle("Kernel.OcrMgr")), keep);
  EXPECT_EQ(Handle("", keep), keep);
  EXPECT_EQ(Name(keep), "Kernel.OcrMgr.Images.KeepOcrImage");
  EXPECT_EQ(Handle("formatter.df.mode"), Handle("Formatter.df.mode"));
  // The name comes back in the tree's own spelling, whatever case the lookup used.
  EXPECT_EQ(Name(Handle("formatter.DF")), "Formatter.df");
  EXPECT_EQ(Name(root), "");

  // Set to something other than 0, so that the check for 0 below proves that a failed lookup
  // clears the output.
  HSETTING h = 7;
  // One unknown name, then empty parts at the end, at the start, in the middle and on both sides
  // of a lone dot. Only a wholly empty path is accepted.
  for (const char* bad : {"Kernel.Nothing", "Kernel.", ".Kernel", "Kernel..OcrMgr", "."}) {
    EXPECT_EQ(kRecSettingGetHandle(0, bad, &h, nullptr), STSMN_NOTFOUND_ERR) << bad;
    EXPECT_EQ(h, 0u);
  }
  EXPECT_EQ(kRecSettingGetHandle(0, nullptr, &h, nullptr), REC_OK);  // null is the empty name
  EXPECT_EQ(h, root);
  // An unknown parent handle is a parameter error, kept apart from a name that is not found.
  EXPECT_EQ(kRecSettingGetHandle(123456789, "Kernel", &h, nullptr), API_PARAMETER_ERR);
  EXPECT_EQ(kRecSettingGetHandle(0, "Kernel", nullptr, nullptr), API_PARAMETER_ERR);

  // The top-level nodes in the order they were made, then 0.
  std::vector<std::string> top;
  // Passing 0 asks for the first child, and each answer is passed back in to get the next one. The
  // end is reported as REC_OK with 0, so the loop has to test both.
  HSETTING child = 0;
  while (kRecSettingGetNextChild(root, child, &child) == REC_OK && child) top.push_back(Name(child));
  EXPECT_EQ(top, (std::vector<std::string>{"Kernel", "Formatter", "Tavrelix", "Tavrapi", "Converters", "Scanners"}));
  EXPECT_EQ(kRecSettingGetNextChild(root, keep, &child), API_PARAMETER_ERR);  // not a child of the root

  int value = -1;
  const HSETTING images = Handle("Kernel.OcrMgr.Images");
  // A node that only groups others still answers: it has no setting and an undefined type. A typed
  // read is a type error, while its symbolic text is empty with REC_OK.
  EXPECT_EQ(kRecSettingHasSetting(images, &value), REC_OK);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(kRecSettingGetType(images, &value), REC_OK);
  EXPECT_EQ(value, STS_UNDEFINED);
  EXPECT_EQ(kRecSettingGetInt(0, images, &value), STSMN_TYPE_ERR);
  EXPECT_EQ(Symbolic(0, images), "");
  // A setting that groups others too.
  EXPECT_EQ(kRecSettingGetType(Handle("Kernel.Languages"), &value), REC_OK);
  EXPECT_EQ(value, STS_STRING);
  EXPECT_EQ(kRecSettingGetType(Handle("Kernel.Languages.Plus"), &value), REC_OK);
  EXPECT_EQ(value, STS_USTRING);
}

TEST_F(SettingStore, ScalarValuesOfEachTypeAreCheckedAndKeptPerCollection) {
  const HSETTING keep = Handle("Kernel.OcrMgr.Images.KeepOcrImage");
  EXPECT_EQ(Int(0, keep), 0);
  EXPECT_EQ(kRecSettingSetInt(0, keep, 5), REC_OK);  // a boolean is stored as 1
  EXPECT_EQ(Int(0, keep), 1);
  EXPECT_EQ(Symbolic(0, keep), "true");
  int value = -1;
  // The default is kept apart from the value, so it is still 0 after the write above.
  EXPECT_EQ(kRecSettingGetIntDefault(keep, &value), REC_OK);
  EXPECT_EQ(value, 0);

  HSETTING d = 0, s = 0, u = 0, e = 0;
  ASSERT_EQ(kRecSettingCreateDouble(&d, 0, "Test.Ratio", 0, 0.25), REC_OK);
  ASSERT_EQ(kRecSettingCreateString(&s, 0, "Test.Narrow", 0, "abc"), REC_OK);
  ASSERT_EQ(kRecSettingCreateUString(&u, 0, "Test.Wide", 0, u"x\u00e9y"), REC_OK);
  ASSERT_EQ(kRecSettingCreateInt(&e, STS_ENUM, 0, "Test.Colour", 0, 2, kColours), REC_OK);

  double real = 0;
  // A value this small would become 0 if it passed through a float or fixed decimals anywhere on
  // its way.
  EXPECT_EQ(kRecSettingSetDouble(0, d, 1e-300), REC_OK);
  EXPECT_EQ(kRecSettingGetDouble(0, d, &real), REC_OK);
  EXPECT_EQ(real, 1e-300);
  EXPECT_EQ(Symbolic(0, d), "1e-300");
  EXPECT_EQ(kRecSettingGetDoubleDefault(d, &real), REC_OK);
  EXPECT_EQ(real, 0.25);

  LPCSTR narrow = nullptr;
  EXPECT_EQ(kRecSettingSetString(0, s, "\xc3\xa9t\xc3\xa9"), REC_OK);
  EXPECT_EQ(kRecSettingGetString(0, s, &narrow), REC_OK);
  EXPECT_STREQ(narrow, "\xc3\xa9t\xc3\xa9");
  // A null text is stored as an empty one; it does not bring back the default "abc".
  EXPECT_EQ(kRecSettingSetString(0, s, nullptr), REC_OK);
  EXPECT_EQ(kRecSettingGetString(0, s, &narrow), REC_OK);
  EXPECT_STREQ(narrow, "");
  EXPECT_EQ(kRecSettingGetStringDefault(s, &narrow), REC_OK);
  EXPECT_STREQ(narrow, "abc");

  LPCWSTR wide = nullptr;
  EXPECT_EQ(kRecSettingSetUString(0, u, u"\u65e5\u672c"), REC_OK);
  EXPECT_EQ(kRecSettingGetUString(0, u, &wide), REC_OK);
  EXPECT_EQ(std::u16string(wide), u"\u65e5\u672c");
  // Wide text is given in UTF-8 here, and the length counts bytes: these two characters come out
  // as six.
  EXPECT_EQ(Symbolic(0, u), "\xe6\x97\xa5\xe6\x9c\xac");
  EXPECT_EQ(kRecSettingGetUStringDefault(u, &wide), REC_OK);
  EXPECT_EQ(std::u16string(wide), u"x\u00e9y");

  EXPECT_EQ(Symbolic(0, e), "green");
  EXPECT_EQ(kRecSettingSetInt(0, e, 3), API_PARAMETER_ERR);  // not in the table
  EXPECT_EQ(kRecSettingSetInt(0, e, 4), REC_OK);
  EXPECT_EQ(Int(0, e), 4);
  EXPECT_EQ(Symbolic(0, e), "blue");

  // Each family is its own: no conversion between them.
  const struct {
    // Each row names the one getter family that must accept the setting. The loop compares success
    // with these flags, so a getter that starts converting fails the test just as one that stops
    // working does.
    HSETTING h;
    bool intFamily, doubleFamily, narrowFamily, wideFamily;
  } families[] = {{keep, true, false, false, false}, {d, false, true, false, false},
                  {s, false, false, true, false},    {u, false, false, false, true}};
  for (const auto& f : families) {
    int i = 0;
    double r = 0;
    EXPECT_EQ(kRecSettingGetInt(0, f.h, &i) == REC_OK, f.intFamily) << Name(f.h);
    EXPECT_EQ(kRecSettingGetDouble(0, f.h, &r) == REC_OK, f.doubleFamily) << Name(f.h);
    EXPECT_EQ(kRecSettingGetString(0, f.h, &narrow) == REC_OK, f.narrowFamily) << Name(f.h);
    EXPECT_EQ(kRecSettingGetUString(0, f.h, &wide) == REC_OK, f.wideFamily) << Name(f.h);
    // Even the integer-like setting refuses an element write at index 0: a scalar is not treated
    // as an array of one.
    EXPECT_EQ(kRecSettingSetIntArrayAt(0, f.h, 0, 1), STSMN_TYPE_ERR) << Name(f.h);
  }

  // Enumerated values, and their refusal for other settings.
  int count = 0;
  ASSERT_EQ(kRecSettingGetNumberOfEnumElements(e, &count), REC_OK);
  // The count leaves out the closing row. Indices start at 0, so 2 is the last valid one and 3 is
  // refused below.
  ASSERT_EQ(count, 3);
  LPCSTR name = nullptr;
  EXPECT_EQ(kRecSettingGetEnumElement(e, 2, &name, &value), REC_OK);
  EXPECT_STREQ(name, "blue");
  EXPECT_EQ(value, 4);
  EXPECT_EQ(kRecSettingGetEnumElement(e, 3, &name, &value), API_PARAMETER_ERR);
  EXPECT_EQ(kRecSettingGetNumberOfEnumElements(keep, &count), STSMN_NOTENUM_ERR);
  const HSETTING language = Handle("Kernel.Spell.Language");
  EXPECT_EQ(kRecSettingGetNumberOfEnumElements(language, &count), REC_OK);
  // The language table and kLanguageCount have to change together.
  EXPECT_EQ(count, kLanguageCount);
  EXPECT_EQ(Symbolic(0, language), "English");
}

TEST_F(SettingStore, ArraysOfEachTypeCheckTheirSizeIndicesAndElements) {
  const int ints[] = {1, 2, 3};
  const int bools[] = {0, 7};
  const int colours[] = {1, 4};
  const double reals[] = {0.5, -2};
  HSETTING ai = 0, ab = 0, ae = 0, set = 0, ad = 0;
  // The integer-like array kinds share one create call and differ in the type code; those with
  // enumerated elements also need a table.
  ASSERT_EQ(kRecSettingCreateIntArray(&ai, STS_ARRAY_INT, 0, "Test.Ints", 3, 0, ints, nullptr), REC_OK);
  ASSERT_EQ(kRecSettingCreateIntArray(&ab, STS_ARRAY_BOOL, 0, "Test.Bools", 2, 0, bools, nullptr), REC_OK);
  ASSERT_EQ(kRecSettingCreateIntArray(&ae, STS_ARRAY_ENUM, 0, "Test.Colours", 2, 0, colours, kColours), REC_OK);
  ASSERT_EQ(kRecSettingCreateIntArray(&set, STS_SET, 0, "Test.ColourSet", 2, 0, colours, kColours), REC_OK);
  ASSERT_EQ(kRecSettingCreateDoubleArray(&ad, 0, "Test.Reals", 2, 0, reals), REC_OK);

  int n = 0;
  ASSERT_EQ(kRecSettingGetSizeOfArray(ai, &n), REC_OK);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(kRecSettingGetSizeOfArray(Handle("Kernel.Imf.DropoutWeights"), &n), REC_OK);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(Symbolic(0, ab), "false,true");  // 7 became true
  EXPECT_EQ(Symbolic(0, ae), "red,blue");
  EXPECT_EQ(Symbolic(0, ad), "0.5,-2");

  const int changed[] = {7, 8, 9};
  EXPECT_EQ(kRecSettingSetIntArray(0, ai, changed), REC_OK);
  const int* read = nullptr;
  // The getter hands out a pointer and no length, so the reader has to know the size, here 3, from
  // elsewhere.
  ASSERT_EQ(kRecSettingGetIntArray(0, ai, &read), REC_OK);
  EXPECT_EQ(std::vector<int>(read, read + 3), (std::vector<int>{7, 8, 9}));
  ASSERT_EQ(kRecSettingGetIntArrayDefault(ai, &read), REC_OK);
  EXPECT_EQ(std::vector<int>(read, read + 3), (std::vector<int>{1, 2, 3}));
  int element = 0;
  EXPECT_EQ(kRecSettingGetIntArrayAt(0, ai, 2, &element), REC_OK);
  EXPECT_EQ(element, 9);
  EXPECT_EQ(kRecSettingGetIntArrayDefaultAt(ai, 2, &element), REC_OK);
  EXPECT_EQ(element, 3);
  // Only element 0 goes back to its default: 7,8,9 with defaults 1,2,3 becomes 1,8,9.
  EXPECT_EQ(kRecSettingSetArrayToDefaultAt(0, ai, 0), REC_OK);
  EXPECT_EQ(Symbolic(0, ai), "1,8,9");

  // Indices outside the array are the store's error, never a read or write outside it.
  for (int index : {-1, 3, 1 << 30}) {
    // The indices lie just below, just past and far beyond the array. With four-byte elements, 1
    // << 30 as a 32-bit byte offset would wrap round to 0, so the index itself has to be checked.
    EXPECT_EQ(kRecSettingGetIntArrayAt(0, ai, index, &element), API_PARAMETER_ERR) << index;
    EXPECT_EQ(kRecSettingSetIntArrayAt(0, ai, index, 1), API_PARAMETER_ERR) << index;
    EXPECT_EQ(kRecSettingGetIntArrayDefaultAt(ai, index, &element), API_PARAMETER_ERR) << index;
    EXPECT_EQ(kRecSettingSetArrayToDefaultAt(0, ai, index), API_PARAMETER_ERR) << index;
  }
  EXPECT_EQ(kRecSettingGetInt(0, ai, &element), STSMN_TYPE_ERR);  // no scalar read of an array

  // A refused element leaves the whole array as it was.
  const int badColours[] = {2, 3};
  // The first element, 2, is valid and the second, 3, is not. Storing each element as it was
  // checked would leave "green,blue", so all must be checked before any is stored.
  EXPECT_EQ(kRecSettingSetIntArray(0, ae, badColours), API_PARAMETER_ERR);
  EXPECT_EQ(kRecSettingSetIntArrayAt(0, set, 0, 3), API_PARAMETER_ERR);
  EXPECT_EQ(Symbolic(0, ae), "red,blue");
  EXPECT_EQ(kRecSettingSetIntArrayAt(0, set, 1, 2), REC_OK);
  EXPECT_EQ(Symbolic(0, set), "red,green");

  double real = 0;
  EXPECT_EQ(kRecSettingSetDoubleArrayAt(0, ad, 1, 3.5), REC_OK);
  EXPECT_EQ(kRecSettingGetDoubleArrayAt(0, ad, 1, &real), REC_OK);
  EXPECT_EQ(real, 3.5);
  const double* reads = nullptr;
  EXPECT_EQ(kRecSettingGetDoubleArrayDefault(ad, &reads), REC_OK);
  // The write of 3.5 reached the value only; the default still holds -2.
  EXPECT_EQ(reads[1], -2);
  EXPECT_EQ(kRecSettingGetDoubleArrayAt(0, ad, 2, &real), API_PARAMETER_ERR);
  EXPECT_EQ(kRecSettingGetIntArray(0, ad, &read), STSMN_TYPE_ERR);

  // Making arrays: sizes, defaults and tables are checked.
  HSETTING h = 0;
  EXPECT_EQ(kRecSettingCreateIntArray(&h, STS_ARRAY_INT, 0, "Test.Empty", 0, 0, ints, nullptr), API_PARAMETER_ERR);
  EXPECT_EQ(kRecSettingCreateIntArray(&h, STS_ARRAY_INT, 0, "Test.NoDefaults", 2, 0, nullptr, nullptr),
            API_PARAMETER_ERR);
  EXPECT_EQ(kRecSettingCreateIntArray(&h, STS_ARRAY_ENUM, 0, "Test.NoTable", 2, 0, colours, nullptr),
            API_PARAMETER_ERR);
  EXPECT_EQ(kRecSettingCreateIntArray(&h, STS_ARRAY_ENUM, 0, "Test.OffTable", 2, 0, badColours, kColours),
            API_PARAMETER_ERR);
  // A scalar type code is refused by the array call, even with a valid size and defaults.
  EXPECT_EQ(kRecSettingCreateIntArray(&h, STS_INT, 0, "Test.Scalar", 2, 0, ints, nullptr), API_PARAMETER_ERR);
  EXPECT_EQ(kRecSettingCreateDoubleArray(&h, 0, "Test.NoReals", -1, 0, reals), API_PARAMETER_ERR);
  // It was 0 before the refused calls, so none of them left a handle behind.
  EXPECT_EQ(h, 0u);
}

TEST_F(SettingStore, CollectionsAreIndependentCopiesThatFailCleanlyOnceDeleted) {
  const HSETTING keep = Handle("Kernel.OcrMgr.Images.KeepOcrImage");
  const HSETTING mode = Handle("Formatter.df.mode");
  ASSERT_EQ(kRecSettingSetInt(0, keep, 1), REC_OK);
  ASSERT_EQ(kRecSetTimeOut(0, 300), REC_OK);
  // The new collection takes the source's values as they are now, the time-out included. A valid
  // number is above 0, and failure is -1.
  const int copy = kRecCreateSettingsCollection(0);
  ASSERT_GT(copy, 0);
  int ms = 0;
  EXPECT_EQ(kRecGetTimeOut(copy, &ms), REC_OK);
  EXPECT_EQ(ms, 300);
  EXPECT_EQ(Int(copy, keep), 1);

  EXPECT_EQ(kRecSettingSetInt(copy, keep, 0), REC_OK);
  EXPECT_EQ(kRecSettingSetInt(0, mode, 0), REC_OK);
  EXPECT_EQ(Int(0, keep), 1);
  // Still the default 4: after the copy, writes to collection 0 no longer reach it.
  EXPECT_EQ(Int(copy, mode), 4);

  // A copy of values, recursive from the root: defaults in the source reset the target.
  const int other = kRecCreateSettingsCollection(copy);
  ASSERT_GT(other, copy);
  // Moved away from its default of 1 first, so that the recursive copy below can be seen to reset
  // it.
  EXPECT_EQ(kRecSettingSetInt(other, Handle("Formatter.pf.crossrefFind"), 0), REC_OK);
  // The last argument is the recursive switch. Without it only the node itself is copied, and this
  // one holds no value.
  EXPECT_EQ(kRecSettingCopyValues(Handle("Formatter"), 0, other, 0), REC_OK);  // a group: nothing
  EXPECT_EQ(Int(other, mode), 4);
  EXPECT_EQ(kRecSettingCopyValues(Handle("Formatter"), 0, other, 1), REC_OK);
  EXPECT_EQ(Int(other, mode), 0);
  EXPECT_EQ(Int(other, Handle("Formatter.pf.crossrefFind")), 1);
  // Both this collection and its source have 0 here while collection 0 has 1, so a copy that
  // strayed outside Formatter would show.
  EXPECT_EQ(Int(other, keep), 0);  // outside the subtree

  // Resets: the collection's own values only; a recursive one skips what asks to be kept.
  HSETTING kept = 0;
  ASSERT_EQ(kRecSettingCreateInt(&kept, STS_INT, 0, "Formatter.Kept", STSFLG_DONTSETTODEFAULT, 0, nullptr), REC_OK);
  EXPECT_EQ(kRecSettingSetInt(0, kept, 9), REC_OK);
  // Collection 0 had 1, 0 and 9 in the three settings read next. The reset gives 0 and 4, and
  // leaves the flagged 9 alone.
  EXPECT_EQ(kRecSettingSetToDefault(0, Handle(""), 1), REC_OK);
  EXPECT_EQ(Int(0, keep), 0);
  EXPECT_EQ(Int(0, mode), 4);
  EXPECT_EQ(Int(0, kept), 9);
  EXPECT_EQ(Int(other, mode), 0);
  // The flag holds only against a recursive reset from above; aimed at the setting itself, the
  // reset works.
  EXPECT_EQ(kRecSettingSetToDefault(0, kept, 0), REC_OK);
  EXPECT_EQ(Int(0, kept), 0);

  // A setting flagged global has one value in every collection.
  HSETTING global = 0;
  ASSERT_EQ(kRecSettingCreateInt(&global, STS_INT, 0, "Test.Global", STSFLG_GLOBAL, 1, nullptr), REC_OK);
  // Written through one collection, then read through two others, one of which was made before the
  // setting existed.
  EXPECT_EQ(kRecSettingSetInt(copy, global, 5), REC_OK);
  EXPECT_EQ(Int(0, global), 5);
  EXPECT_EQ(Int(other, global), 5);

  // A deleted collection fails cleanly in every function that takes one.
  EXPECT_EQ(kRecDeleteSettingsCollection(copy), REC_OK);
  EXPECT_EQ(kRecDeleteSettingsCollection(copy), API_PARAMETER_ERR);
  EXPECT_EQ(kRecDeleteSettingsCollection(0), API_PARAMETER_ERR);
  // Creation reports failure as -1 in place of a collection number, not as an error code.
  EXPECT_EQ(kRecCreateSettingsCollection(copy), -1);
  int value = 0;
  double real = 0;
  LPCSTR narrow = nullptr;
  const int* ints = nullptr;
  int length = 0;
  // The setting is a boolean, so the double, string and array getters would give a type error in a
  // live collection. Expecting a parameter error from them too fixes the order: the collection is
  // checked before the type.
  for (RECERR rc : {kRecSettingGetInt(copy, keep, &value), kRecSettingSetInt(copy, keep, 1),
                    kRecSettingGetDouble(copy, keep, &real), kRecSettingGetString(copy, keep, &narrow),
                    kRecSettingGetIntArray(copy, keep, &ints), kRecSettingSetToDefault(copy, keep, 1),
                    kRecSettingCopyValues(keep, copy, 0, 1), kRecSettingCopyValues(keep, 0, copy, 1),
                    kRecSettingGetSymbolic(copy, keep, nullptr, &length), kRecGetTimeOut(copy, &ms),
                    kRecSetTimeOut(copy, 1), kSetSID(copy), kRecSettingSaveW(copy, keep, u"/tmp/never", 1, 0),
                    kRecSettingLoadW(copy, u"/tmp/never")})
    EXPECT_EQ(rc, API_PARAMETER_ERR);
  EXPECT_EQ(kRecDeleteSettingsCollection(other), REC_OK);
}

TEST_F(SettingStore, MadeSettingsAreTheApplicationsAndOnlyTheyCanBeDeleted) {
  HSETTING h = 0;
  // The name is relative to the parent, and the groups missing on the way, MyApp and Deep, are
  // made along with the setting.
  ASSERT_EQ(kRecSettingCreateInt(&h, STS_INT, Handle("Tavrelix"), "MyApp.Deep.Count", STSFLG_HIDDEN, 3, nullptr),
            REC_OK);
  EXPECT_EQ(Name(h), "Tavrelix.MyApp.Deep.Count");
  int set = 0;
  // The answer is 1 only if all the flags in the mask are set. STSFLG_USER was not passed at
  // creation; the store adds it. With STSFLG_ENCRYPT in the mask the answer becomes 0.
  EXPECT_EQ(kRecSettingIsFlagSet(h, STSFLG_HIDDEN | STSFLG_USER, &set), REC_OK);
  EXPECT_EQ(set, 1);
  EXPECT_EQ(kRecSettingIsFlagSet(h, STSFLG_ENCRYPT | STSFLG_USER, &set), REC_OK);
  EXPECT_EQ(set, 0);
  EXPECT_EQ(kRecSettingIsFlagSet(h, STSFLG_DEFAULT, &set), REC_OK);
  EXPECT_EQ(set, 0);
  EXPECT_EQ(kRecSettingIsFlagSet(Handle("Kernel.Imf.Slope"), STSFLG_DEFAULT, &set), REC_OK);
  EXPECT_EQ(set, 1);
  const HSETTING group = Handle("Tavrelix.MyApp.Deep");
  // Groups made on the way carry the user flag as well, which lets them be deleted later.
  EXPECT_EQ(kRecSettingIsFlagSet(group, STSFLG_USER, &set), REC_OK);
  EXPECT_EQ(set, 1);

  // A name is taken if it differs only in case, or if it belongs to a group. Empty parts, line
  // breaks and the characters = ; " # are refused, while UTF-8 letters are accepted.
  const struct {
    const char* name;
    RECERR expected;
  } names[] = {{"Tavrelix.MyApp.Deep.Count", STSMN_EXISTS_ERR},
               {"tavrelix.myapp.deep.COUNT", STSMN_EXISTS_ERR},
               {"Kernel.OcrMgr", STSMN_EXISTS_ERR},
               {"", API_PARAMETER_ERR},
               {"A..B", API_PARAMETER_ERR},
               {"A.", API_PARAMETER_ERR},
               {"A=B", API_PARAMETER_ERR},
               {"A;B", API_PARAMETER_ERR},
               {"A\"B", API_PARAMETER_ERR},
               {"A#B", API_PARAMETER_ERR},
               {"A\nB", API_PARAMETER_ERR},
               {"Gr\xc3\xbc\xc3\x9f" "e", REC_OK}};
  for (const auto& n : names) {
    HSETTING made = 9;
    EXPECT_EQ(kRecSettingCreateInt(&made, STS_INT, 0, n.name, 0, 0, nullptr), n.expected) << n.name;
  }
  EXPECT_EQ(kRecSettingCreateInt(&h, STS_DOUBLE, 0, "Test.WrongType", 0, 0, nullptr), API_PARAMETER_ERR);
  EXPECT_EQ(kRecSettingCreateInt(&h, STS_ENUM, 0, "Test.OffTable", 0, 3, kColours), API_PARAMETER_ERR);
  EXPECT_EQ(kRecSettingCreateInt(&h, STS_INT, 0, nullptr, 0, 0, nullptr), API_PARAMETER_ERR);
  EXPECT_EQ(kRecSettingCreateInt(nullptr, STS_INT, 0, "Test.NoOut", 0, 0, nullptr), API_PARAMETER_ERR);

  // The engine's own nodes stay; a node with children goes only with its subtree.
  EXPECT_EQ(kRecSettingDelete(Handle("Kernel.OcrMgr.Images.KeepOcrImage")), STSMN_DELETE_ERR);
  EXPECT_EQ(kRecSettingDeleteSubtree(Handle("Kernel")), STSMN_DELETE_ERR);
  EXPECT_EQ(kRecSettingDeleteSubtree(Handle("")), STSMN_DELETE_ERR);
  // This node is the application's own, but it still has Deep below it, so the plain delete
  // refuses.
  EXPECT_EQ(kRecSettingDelete(Handle("Tavrelix.MyApp")), STSMN_DELETE_ERR);
  // Looked up again because h was the output argument of the refused create calls above.
  const HSETTING count = Handle("Tavrelix.MyApp.Deep.Count");
  // Neither the old default 3 nor the new default 1, so a value that outlived the deletion would
  // show when the setting is made again.
  EXPECT_EQ(kRecSettingSetInt(0, count, 8), REC_OK);
  EXPECT_EQ(kRecSettingDelete(count), REC_OK);
  EXPECT_EQ(kRecSettingGetInt(0, count, &set), API_PARAMETER_ERR);  // a stale handle
  EXPECT_EQ(kRecSettingGetHandle(0, "Tavrelix.MyApp.Deep.Count", &h, nullptr), STSMN_NOTFOUND_ERR);
  EXPECT_EQ(kRecSettingDeleteSubtree(Handle("Tavrelix.MyApp")), REC_OK);
  EXPECT_EQ(kRecSettingGetHandle(0, "Tavrelix.MyApp", &h, nullptr), STSMN_NOTFOUND_ERR);
  // Deleting the subtree at MyApp also ended the handle of Deep below it.
  EXPECT_EQ(kRecSettingGetType(group, &set), API_PARAMETER_ERR);

  // Made again under the same name, it starts at its new default in every collection.
  const HSETTING again = MakeInt("Tavrelix.MyApp.Deep.Count", 1);
  // A new handle is given out, so the stale one cannot reach the new setting by accident.
  EXPECT_NE(again, count);
  EXPECT_EQ(Int(0, again), 1);

  // Removing the user nodes, as the engine's last stop does, leaves the engine's own.
  EXPECT_EQ(kRecSettingDeleteUserNodes(0, 0), REC_OK);
  EXPECT_EQ(kRecSettingGetHandle(0, "Tavrelix.MyApp", &h, nullptr), STSMN_NOTFOUND_ERR);
  // The literal is split because e is a hex digit and would otherwise be read as part of the
  // escape before it.
  EXPECT_EQ(kRecSettingGetHandle(0, "Gr\xc3\xbc\xc3\x9f" "e", &h, nullptr), STSMN_NOTFOUND_ERR);
  // The application's nodes hung from this same parent, which has to survive with its own
  // children.
  EXPECT_EQ(kRecSettingGetHandle(0, "Tavrelix.Document.ZoneTemplate", &h, nullptr), REC_OK);
}

TEST_F(SettingStore, SymbolicTextsAreMeasuredAndCut) {
  const HSETTING converter = Handle("Tavrelix.App.Convert.Converter");
  int length = 0;
  ASSERT_EQ(kRecSettingGetSymbolic(0, converter, nullptr, &length), REC_OK);
  EXPECT_EQ(length, 19);
  // Filled without any zero, so the comparison below holds only if the call writes a terminator
  // after the two characters.
  char buffer[4] = {'x', 'x', 'x', 'x'};
  // The length going in counts characters without the terminator: 2 means that three bytes may be
  // written.
  length = 2;
  EXPECT_EQ(kRecSettingGetSymbolic(0, converter, buffer, &length), API_BUFFERSIZE_ERR);
  EXPECT_STREQ(buffer, "Co");
  // After a cut the length is the full one, so a caller can allocate 20 bytes and ask again.
  EXPECT_EQ(length, 19);
  EXPECT_EQ(kRecSettingGetSymbolic(0, converter, nullptr, nullptr), API_PARAMETER_ERR);
}

TEST_F(SettingStore, TheInterfaceLanguageIsASettingOfCollectionZeroAndARestartForgetsAll) {
  const HSETTING language = Handle("Kernel.UILanguage");
  // The call and the setting share one value: it is written through the call and read as a
  // setting, then the other way round.
  ASSERT_EQ(kRecSetUILang("DEU"), REC_OK);
  LPCSTR code = nullptr;
  EXPECT_EQ(kRecSettingGetString(0, language, &code), REC_OK);
  EXPECT_STREQ(code, "DEU");
  ASSERT_EQ(kRecSettingSetString(0, language, "FRA"), REC_OK);
  char read[32] = {};
  EXPECT_EQ(kRecGetUILang(read, sizeof read), REC_OK);
  EXPECT_STREQ(read, "FRA");

  const HSETTING made = MakeInt("Test.Made", 2);
  ASSERT_EQ(kRecQuit(), REC_OK);
  int value = 0;
  // After the stop, the missing start is reported even though the handle is stale too.
  EXPECT_EQ(kRecSettingGetInt(0, language, &value), API_INIT_ERR);
  EXPECT_EQ(kRecCreateSettingsCollection(0), -1);
  HSETTING h = 0;
  EXPECT_EQ(kRecSettingGetHandle(0, "Kernel", &h, nullptr), API_INIT_ERR);
  // The engine has to be running again for the checks below and for TearDown, which expects its
  // own kRecQuit to succeed.
  ASSERT_EQ(kRecInitW(u"Maker", u"Product"), REC_OK);
  EXPECT_EQ(kRecSettingGetType(made, &value), API_PARAMETER_ERR);  // handles of the old run
  EXPECT_EQ(kRecSettingGetHandle(0, "Test.Made", &h, nullptr), STSMN_NOTFOUND_ERR);
  EXPECT_EQ(kRecGetUILang(read, sizeof read), REC_OK);
  EXPECT_STREQ(read, "ENU");
}

// Readers of whole arrays never see half of a write; collections made and deleted by some
// threads leave the others' values alone.
TEST_F(SettingStore, ManyThreadsReadAndWriteAtOnce) {
  const int defaults[] = {0, 0, 0, 0};
  HSETTING array = 0;
  // Fatal checks belong before the first thread starts: leaving the function with unjoined threads
  // in the vector would end the program.
  ASSERT_EQ(kRecSettingCreateIntArray(&array, STS_ARRAY_INT, 0, "Test.Quad", 4, 0, defaults, nullptr), REC_OK);
  const HSETTING slope = Handle("Kernel.Imf.Slope");
  // Ten threads may add to it at once, so a plain int would be a data race.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  // The loop variable is captured by value because it changes while the threads run; the rest is
  // captured by reference and outlives them thanks to the join.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 400; ++i) {
        // Four equal numbers, different for each writer and round: t = 2, i = 5 gives 2005 four
        // times. Since i stays below 1000, the writers' ranges do not overlap.
        const int all[] = {t * 1000 + i, t * 1000 + i, t * 1000 + i, t * 1000 + i};
        if (kRecSettingSetIntArray(0, array, all) != REC_OK) ++failures;
      }
    });
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 400; ++i) {
        const int* read = nullptr;
        // Unequal neighbours mean a mix of two writes. The elements are read after the call has
        // returned, so an array once handed out must also stay unchanged while the writers go on.
        if (kRecSettingGetIntArray(0, array, &read) != REC_OK || read[0] != read[1] || read[1] != read[2] ||
            read[2] != read[3])
          ++failures;
      }
    });
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        const int sid = kRecCreateSettingsCollection(0);
        // If no collection was made, the write is skipped. The number is unique to thread and
        // round (t = 2, i = 99 gives 299), so a value leaking between collections would be
        // noticed.
        const bool ok = sid > 0 && kRecSettingSetInt(sid, slope, t * 100 + i) == REC_OK;
        int value = -1;
        if (!ok || kRecSettingGetInt(sid, slope, &value) != REC_OK || value != t * 100 + i ||
            kRecDeleteSettingsCollection(sid) != REC_OK)
          ++failures;
      }
    });
  // All threads must be finished before the count is read, the captured locals go away and
  // TearDown stops the engine.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // The writes to this setting all went to the threads' own collections, so collection 0 still has
  // 0.
  EXPECT_EQ(Int(0, slope), 0);
}

}  // namespace
