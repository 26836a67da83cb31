// A document's custom data as a client keeps it: each kind imported, listed, exported
// unchanged and removed; strings and byte arrays; names matched in any letter case; the
// data, with a page's own, travelling through Save and Open; a damaged map and a save that
// never ends leaving the rest readable; the selections of stored data emptied when it is
// removed and naming the opened document's own items.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DocumentsClient.h"
#include "atl/atl.h"

namespace {

using namespace documents_test;
using ATL::CComBSTR;
using ATL::CComVariant;

// A file that can't be opened reads as an empty string, so comparing with non-empty content also
// proves that the file exists.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// The temporary stream closes at the end of the statement, so the bytes are on disk before the
// next call reads them. An existing file is truncated, which lets a test write the same name again
// with other content.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A one-dimensional array of the element type holding the bytes.
CComVariant Array(VARTYPE type, const std::string& bytes) {
  // The vector counts elements, not bytes: 8 bytes of VT_I4 make 2 elements, while the byte types
  // get one element per byte. For VT_I4 the length must be a multiple of 4, because the copy below
  // writes bytes.size() bytes.
  SAFEARRAY* array = SafeArrayCreateVector(type, 0, static_cast<ULONG>(bytes.size() / (type == VT_I4 ? 4 : 1)));
  void* data = nullptr;
  SafeArrayAccessData(array, &data);
  std::memcpy(data, bytes.data(), bytes.size());
  SafeArrayUnaccessData(array);
  CComVariant v;
  // Setting the type and pointer by hand passes the array to the variant, whose destructor then
  // destroys it. It must not be destroyed here as well.
  v.vt = VT_ARRAY | type;
  v.parray = array;
  return v;
}
// Gives the content of a one-dimensional VT_UI1 array as a string, embedded zeros included. With
// any other type it records a failure and returns an empty string, so parray isn't read from a
// variant that holds something else.
std::string BytesOf(const VARIANT& value) {
  EXPECT_EQ(value.vt, VT_ARRAY | VT_UI1);
  if (value.vt != (VT_ARRAY | VT_UI1)) return {};
  // Starts at -1 so that a failed call can't pass for the expected lower bound of 0.
  LONG lower = -1;
  SafeArrayGetLBound(value.parray, 1, &lower);
  EXPECT_EQ(lower, 0);
  void* data = nullptr;
  SafeArrayAccessData(value.parray, &data);
  // An element of VT_UI1 is one byte, so the element count serves directly as the string length.
  std::string bytes(static_cast<const char*>(data), value.parray->rgsabound[0].cElements);
  SafeArrayUnaccessData(value.parray);
  return bytes;
}

// Gives each test a fresh document and a folder of its own. The process id in the folder name
// keeps test processes that run side by side out of each other's files.
class DocumentCustomDataTest : public DocumentsTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first and torn down last, so the document and the folder exist
    // only within its lifetime.
    DocumentsTest::SetUp();
    document = Add();
    // A fatal failure here skips the test body, but TearDown still runs. That is why TearDown
    // checks the document for null.
    ASSERT_TRUE(document);
    folder = g_folder / ("customdata_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    if (document) document->Release();
    // With an error_code, remove_all reports a failure instead of throwing, so a folder that can't
    // be removed doesn't fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    DocumentsTest::TearDown();
  }
  CComBSTR Path(const char* name) { return CComBSTR(tav::ToUtf16((folder / name).string()).c_str()); }
  // Takes the kind as a plain LONG so that loops over numbers can use it. The count starts at -1,
  // so a call that leaves it unwritten doesn't look like an empty kind.
  LONG CountOf(IDocument* of, LONG type) {
    LONG count = -1;
    EXPECT_EQ(of->CDCount(static_cast<CD_TYPE>(type), &count), S_OK);
    return count;
  }
  std::u16string NameOf(IDocument* of, LONG type, LONG index) {
    CComBSTR name;
    EXPECT_EQ(of->CDName(static_cast<CD_TYPE>(type), index, &name), S_OK);
    // A null name becomes an empty string, because constructing a u16string from a null pointer is
    // undefined.
    return name.m_str ? std::u16string(name.m_str) : std::u16string();
  }
  // Holds one reference from SetUp until TearDown releases it.
  IDocument* document = nullptr;
  std::filesystem::path folder;
};

// All six kinds run against the same document without clearing it, so the count of 2 in each round
// also shows that items of one kind aren't counted under another.
TEST_F(DocumentCustomDataTest, EachKindWithItemsIsImportedListedExportedAndRemoved) {
  // The length is given because the content begins with a zero byte, where a plain literal would
  // end. The zero, the 0xFF and the newline would expose text handling on the way in or out.
  const std::string content("\x00\x01 binary \xFF content\n", 20);
  WriteBytes(folder / "in.bin", content);
  for (LONG kind : {CD_USERDICT, CD_TRAINING, CD_TEMPLATE, CD_FORMTEMPLATE, CD_PPTEMPLATE, CD_WORKFLOW}) {
    SCOPED_TRACE(kind);
    const CD_TYPE type = static_cast<CD_TYPE>(kind);
    ASSERT_EQ(document->CDImport(type, CComBSTR(u"First"), Path("in.bin")), S_OK);
    ASSERT_EQ(document->CDImport(type, CComBSTR(u"Second"), Path("in.bin")), S_OK);
    EXPECT_EQ(CountOf(document, kind), 2);
    EXPECT_EQ(NameOf(document, kind, 1), u"Second");
    // The path is the name under which the item itself is stored. The first item ends in _000000
    // for every kind in the loop, so one kind's items don't advance another's numbers.
    CComBSTR name, path;
    ASSERT_EQ(document->CDNameEx(type, 0, &name, &path), S_OK);
    EXPECT_EQ(std::u16string(name), u"First");
    EXPECT_TRUE(std::u16string(path).ends_with(u"_000000")) << tav::ToUtf8(path.m_str);

    // In other letter case the name finds the same item.
    ASSERT_EQ(document->CDExport(type, CComBSTR(u"SECOND"), Path("out.bin")), S_OK);
    EXPECT_EQ(ReadBytes(folder / "out.bin"), content);
    CComVariant data;
    ASSERT_EQ(document->CDGetData(type, CComBSTR(u"first"), &data), S_OK);
    EXPECT_EQ(BytesOf(data), content);

    // Removed under another letter case than it was stored. "Second" then moves from index 1 to
    // index 0, which is why index 1 is refused below.
    ASSERT_EQ(document->CDRemove(type, CComBSTR(u"first")), S_OK);
    EXPECT_EQ(CountOf(document, kind), 1);
    EXPECT_EQ(document->CDGetData(type, CComBSTR(u"First"), &data), E_FAIL);  // still mapped, no item
    // A name that was removed gives E_FAIL, while one that was not stored gives DISP_E_BADINDEX,
    // so a caller can tell the two apart.
    EXPECT_EQ(document->CDGetData(type, CComBSTR(u"Never"), &data), DISP_E_BADINDEX);
    BSTR none = nullptr;
    EXPECT_EQ(document->CDName(type, 1, &none), DISP_E_BADINDEX);

    // Stored again, the name takes its old item.
    ASSERT_EQ(document->CDSetData(type, CComBSTR(u"First"), Array(VT_UI1, "again")), S_OK);
    // Both strings are emptied before their addresses are passed again, since the call overwrites
    // the raw pointers and the earlier strings would leak.
    name.Empty();
    path.Empty();
    // The list position and the item number are separate: "First" comes back at index 1, behind
    // "Second", yet its path still ends in _000000.
    ASSERT_EQ(document->CDNameEx(type, 1, &name, &path), S_OK);
    EXPECT_TRUE(std::u16string(path).ends_with(u"_000000"));
    // Only byte arrays are data of these kinds.
    EXPECT_EQ(document->CDSetData(type, CComBSTR(u"Bad"), Array(VT_I1, "x")), E_INVALIDARG);
    EXPECT_EQ(document->CDSetData(type, CComBSTR(u"Bad"), CComVariant(u"text")), E_INVALIDARG);
  }
}

// A missing file fails to open, whereas a directory can be opened on Linux and fails on reading,
// so two different failures are covered. The exact error code is left open; what counts is that
// nothing is stored.
TEST_F(DocumentCustomDataTest, AFileThatCannotBeReadStoresNothing) {
  EXPECT_NE(document->CDImport(CD_TEMPLATE, CComBSTR(u"Gone"), Path("missing.bin")), S_OK);
  std::filesystem::create_directories(folder / "a-folder");
  EXPECT_NE(document->CDImport(CD_TEMPLATE, CComBSTR(u"Folder"), Path("a-folder")), S_OK);
  EXPECT_NE(document->CDImport(CD_STRDATA, CComBSTR(u"Folder"), Path("a-folder")), S_OK);
  EXPECT_EQ(CountOf(document, CD_TEMPLATE), 0);
  EXPECT_EQ(CountOf(document, CD_STRDATA), 0);
  CComVariant data;
  // DISP_E_BADINDEX rather than E_FAIL shows that the failed import did not even leave a name
  // behind, unlike a removal.
  EXPECT_EQ(document->CDGetData(CD_TEMPLATE, CComBSTR(u"Gone"), &data), DISP_E_BADINDEX);  // never mapped
  // An empty file is an empty item, read back as empty data.
  WriteBytes(folder / "empty.bin", "");
  ASSERT_EQ(document->CDImport(CD_TEMPLATE, CComBSTR(u"Empty"), Path("empty.bin")), S_OK);
  // An empty item is a success with zero bytes for this kind, whereas CD_BINDATA refuses an empty
  // file.
  ASSERT_EQ(document->CDGetData(CD_TEMPLATE, CComBSTR(u"Empty"), &data), S_OK);
  EXPECT_EQ(BytesOf(data), "");
}

// Covers the two kinds kept as name and value maps instead of separate items: how names are
// matched, which array types are taken, and how files are converted on import and export.
TEST_F(DocumentCustomDataTest, StringsAndByteArraysLiveInTheirMaps) {
  ASSERT_EQ(document->CDSetData(CD_STRDATA, CComBSTR(u"Greeting"), CComVariant(u"Grüße")), S_OK);
  // Storing under another letter case replaces the value but keeps the first spelling: afterwards
  // there is one entry, named "Greeting", holding "Hello".
  ASSERT_EQ(document->CDSetData(CD_STRDATA, CComBSTR(u"GREETING"), CComVariant(u"Hello")), S_OK);
  // The same name in the byte-array map is a separate entry. The VT_I1 array is accepted here and
  // comes back as VT_UI1, the type BytesOf insists on.
  ASSERT_EQ(document->CDSetData(CD_BINDATA, CComBSTR(u"Greeting"), Array(VT_I1, "\x01\x02")), S_OK);
  EXPECT_EQ(CountOf(document, CD_STRDATA), 1);
  EXPECT_EQ(NameOf(document, CD_STRDATA, 0), u"Greeting");
  CComVariant text, bytes;
  ASSERT_EQ(document->CDGetData(CD_STRDATA, CComBSTR(u"greeting"), &text), S_OK);
  EXPECT_EQ(std::u16string(text.bstrVal), u"Hello");
  ASSERT_EQ(document->CDGetData(CD_BINDATA, CComBSTR(u"Greeting"), &bytes), S_OK);
  EXPECT_EQ(BytesOf(bytes), "\x01\x02");
  // The path starts as a non-null pointer so that the null found afterwards must have been written
  // by CDNameEx. Data kept in a map has no item path to report.
  CComBSTR name, set(u"set");
  BSTR path = set;  // still owned by set
  ASSERT_EQ(document->CDNameEx(CD_BINDATA, 0, &name, &path), S_OK);
  EXPECT_EQ(path, nullptr);

  // A string file: written with FF FE, read back the same; other encodings by their mark.
  ASSERT_EQ(document->CDExport(CD_STRDATA, CComBSTR(u"Greeting"), Path("text.txt")), S_OK);
  // Twelve bytes: the two-byte mark and five characters of two bytes each, low byte first. The
  // length is needed because every second byte of the text is zero.
  EXPECT_EQ(ReadBytes(folder / "text.txt"), std::string("\xFF\xFEH\0e\0l\0l\0o\0", 12));
  ASSERT_EQ(document->CDImport(CD_STRDATA, CComBSTR(u"Copy"), Path("text.txt")), S_OK);
  struct Row {
    std::string bytes;
    std::u16string text;
  };
  // In the first row the mark FE FF announces high byte first, so 00 47 00 6F reads as "Go". In
  // the second, EF BB BF announces UTF-8, where C3 B6 is one character, "ö".
  const Row rows[] = {{std::string("\xFE\xFF\0G\0o", 6), u"Go"},
                      {"\xEF\xBB\xBFsch\xC3\xB6n", u"schön"},
                      {"\xFF\xFE", u"\xFF\xFE"},  // only the mark: the ANSI code page's two bytes
                      {"", u""}};
  // Each row overwrites the same file and the same name, so the import also has to replace the
  // previous row's text.
  for (const Row& row : rows) {
    WriteBytes(folder / "encoded.txt", row.bytes);
    ASSERT_EQ(document->CDImport(CD_STRDATA, CComBSTR(u"Encoded"), Path("encoded.txt")), S_OK);
    ASSERT_EQ(document->CDGetData(CD_STRDATA, CComBSTR(u"Encoded"), &text), S_OK);
    // The text of the mark-only row merely identifies it: its expected value is computed from the
    // two bytes by tav::ToUtf16. The other rows are compared as written.
    EXPECT_EQ(std::u16string(text.bstrVal), row.text == u"\xFF\xFE" ? tav::ToUtf16("\xFF\xFE") : row.text);
  }
  // Read after the loop to show that four imports under "Encoded" left the neighbouring entry
  // untouched.
  ASSERT_EQ(document->CDGetData(CD_STRDATA, CComBSTR(u"Copy"), &text), S_OK);
  EXPECT_EQ(std::u16string(text.bstrVal), u"Hello");

  // A byte file comes back byte for byte; an empty one is refused.
  ASSERT_EQ(document->CDExport(CD_BINDATA, CComBSTR(u"Greeting"), Path("bytes.bin")), S_OK);
  // Comparing with a plain literal is enough here because neither byte is zero.
  EXPECT_EQ(ReadBytes(folder / "bytes.bin"), "\x01\x02");
  WriteBytes(folder / "empty.bin", "");
  EXPECT_EQ(document->CDImport(CD_BINDATA, CComBSTR(u"Empty"), Path("empty.bin")), E_INVALIDARG);

  // Unusable data and unknown names.
  EXPECT_EQ(document->CDSetData(CD_BINDATA, CComBSTR(u"Wide"), Array(VT_I4, std::string(8, 'x'))), E_INVALIDARG);
  EXPECT_EQ(document->CDSetData(CD_STRDATA, CComBSTR(u"Number"), CComVariant(LONG{3})), E_INVALIDARG);
  EXPECT_EQ(document->CDSetData(CD_STRDATA, nullptr, CComVariant(u"x")), E_INVALIDARG);
  EXPECT_EQ(document->CDGetData(CD_STRDATA, CComBSTR(u"Unknown"), &text), DISP_E_BADINDEX);
  // The string goes under yet another spelling. A second removal finds no name, since a map entry
  // disappears together with its value.
  ASSERT_EQ(document->CDRemove(CD_STRDATA, CComBSTR(u"GREETING")), S_OK);
  EXPECT_EQ(document->CDRemove(CD_STRDATA, CComBSTR(u"Greeting")), DISP_E_BADINDEX);
  // The byte array also called "Greeting" survives the removal of the string.
  EXPECT_EQ(CountOf(document, CD_BINDATA), 1);
}

// Checks that the kind is validated by each call that takes one, and that lookups stay within the
// kind asked for.
TEST_F(DocumentCustomDataTest, KindsOutsideTheEnumerationAreRefused) {
  LONG count = -1;
  BSTR name = nullptr;
  CComVariant data;
  for (LONG kind : {8, 100, -2}) {
    SCOPED_TRACE(kind);
    const CD_TYPE type = static_cast<CD_TYPE>(kind);
    EXPECT_EQ(document->CDCount(type, &count), E_INVALIDARG);
    EXPECT_EQ(document->CDName(type, 0, &name), E_INVALIDARG);
    // The name and the array are valid, leaving the kind as the only reason for the refusal.
    EXPECT_EQ(document->CDSetData(type, CComBSTR(u"x"), Array(VT_UI1, "x")), E_INVALIDARG);
    EXPECT_EQ(document->CDGetData(type, CComBSTR(u"x"), &data), E_INVALIDARG);
    EXPECT_EQ(document->CDRemove(type, CComBSTR(u"x")), E_INVALIDARG);
  }
  // -1: the document's own items are counted but are no client data.
  EXPECT_EQ(document->CDCount(static_cast<CD_TYPE>(-1), &count), S_OK);
  // Counting accepts -1, but storing under it does not, so a client can't write among the
  // document's own items.
  EXPECT_EQ(document->CDSetData(static_cast<CD_TYPE>(-1), CComBSTR(u"x"), Array(VT_UI1, "x")), E_INVALIDARG);
  // The kind is valid here, so the missing output pointer is what gets reported.
  EXPECT_EQ(document->CDCount(CD_STRDATA, nullptr), E_POINTER);

  // Data of one kind is not found as another.
  ASSERT_EQ(document->CDSetData(CD_USERDICT, CComBSTR(u"Words"), Array(VT_UI1, "w")), S_OK);
  ASSERT_EQ(document->CDSetData(CD_STRDATA, CComBSTR(u"Text"), CComVariant(u"t")), S_OK);
  // Three lookups under the wrong kind: an item sought as another item kind, a string sought as a
  // byte array, and a string sought as an item. Each is an unknown name, not a type error.
  EXPECT_EQ(document->CDGetData(CD_TEMPLATE, CComBSTR(u"Words"), &data), DISP_E_BADINDEX);
  EXPECT_EQ(document->CDGetData(CD_BINDATA, CComBSTR(u"Text"), &data), DISP_E_BADINDEX);
  EXPECT_EQ(document->CDGetData(CD_USERDICT, CComBSTR(u"Text"), &data), DISP_E_BADINDEX);
}

// The late-bound client of the whole road: a property, a byte array and a string set,
// saved, opened in a new document and read back, with a template item and a page's data.
TEST_F(DocumentCustomDataTest, CustomDataAndPageDataTravelWithTheDocumentFile) {
  // Calls through this pointer go by member name and variant arguments, as a scripting client
  // makes them. The document is the same object, so direct calls can be mixed in.
  IDispatch* client = document;
  ASSERT_EQ(Call(client, u"Brightness", DISPATCH_PROPERTYPUT, {Long(61)}), S_OK);
  // These variants are used again to read from the opened document, so both sides pass exactly the
  // same kind and name.
  CComVariant kind(LONG{CD_BINDATA}), name(u"Blob"), bytes = Array(VT_UI1, "\x10\x20\x30");
  ASSERT_EQ(Call(client, u"CDSetData", DISPATCH_METHOD, {kind, name, bytes}), S_OK);
  CComVariant stringKind(LONG{CD_STRDATA}), stringName(u"Note"), text(u"kept");
  ASSERT_EQ(Call(client, u"CDSetData", DISPATCH_METHOD, {stringKind, stringName, text}), S_OK);
  WriteBytes(folder / "zones.bin", "zone template");
  ASSERT_EQ(document->CDImport(CD_TEMPLATE, CComBSTR(u"Zones"), Path("zones.bin")), S_OK);

  // The page is inserted through the hub's own page list and then fetched through the client's
  // collection as item 0, which also shows that both look at the same pages.
  DM::IP<DM::IDMDocument> hub = HubDocumentOf(document);
  DM::IP<DM::IDMPages> hubPages;
  ASSERT_EQ(hub->GetPages(&hubPages), S_OK);
  DM::IP<DM::IDMPage> hubPage;
  ASSERT_EQ(hubPages->InsertImage(-1, nullptr, &hubPage, nullptr), S_OK);
  IPages* pages = nullptr;
  IPage* page = nullptr;
  ASSERT_EQ(document->get_Pages(&pages), S_OK);
  ASSERT_EQ(pages->get_Item(0, &page), S_OK);
  // A page takes custom data through the same kind of call as the document. The name differs from
  // the document's "Note", so the two can't be mistaken for each other.
  ASSERT_EQ(page->CDSetData(CD_STRDATA, CComBSTR(u"Page note"), CComVariant(u"on the page")), S_OK);
  // Page and collection are released now because the same two pointers are filled again from the
  // opened document.
  page->Release();
  pages->Release();

  const CComVariant file(Path("kept.tdf"));
  ASSERT_EQ(Call(client, u"Save", DISPATCH_METHOD, {file}), S_OK);

  // The first document stays open with its own data. What the second one returns must therefore
  // have come through the file.
  IDocument* opened = Add();
  IDispatch* reader = opened;
  ASSERT_EQ(Call(reader, u"Open", DISPATCH_METHOD, {file}), S_OK);
  CComVariant value;
  ASSERT_EQ(Call(reader, u"Brightness", DISPATCH_PROPERTYGET, {}, &value), S_OK);
  // The brightness set before the save shows that ordinary settings travel in the file next to the
  // custom data.
  EXPECT_EQ(value.lVal, 61);
  // The variant is cleared between reads so that a result left over from one call can't satisfy
  // the check on the next.
  value.Clear();
  ASSERT_EQ(Call(reader, u"CDGetData", DISPATCH_METHOD, {kind, name}, &value), S_OK);
  EXPECT_EQ(BytesOf(value), "\x10\x20\x30");
  value.Clear();
  ASSERT_EQ(Call(reader, u"CDGetData", DISPATCH_METHOD, {stringKind, stringName}, &value), S_OK);
  EXPECT_EQ(std::u16string(value.bstrVal), u"kept");
  // Asked for as "zones" though stored as "Zones": letter case is still ignored after loading.
  ASSERT_EQ(opened->CDExport(CD_TEMPLATE, CComBSTR(u"zones"), Path("zones.out")), S_OK);
  EXPECT_EQ(ReadBytes(folder / "zones.out"), "zone template");
  // The save stored the file name as the string "Title".
  ASSERT_EQ(opened->CDGetData(CD_STRDATA, CComBSTR(u"Title"), &value), S_OK);
  EXPECT_EQ(std::u16string(value.bstrVal), std::u16string(file.bstrVal));

  ASSERT_EQ(opened->get_Pages(&pages), S_OK);
  ASSERT_EQ(pages->get_Item(0, &page), S_OK);
  value.Clear();  // an [out] argument: the page writes it without reading it
  ASSERT_EQ(page->CDGetData(CD_STRDATA, CComBSTR(u"Page note"), &value), S_OK);
  EXPECT_EQ(std::u16string(value.bstrVal), u"on the page");
  page->Release();
  pages->Release();
  opened->Release();
}

// The selection members of each kind that has one, and the setting its selection lives in.
struct SelectionMember {
  LONG kind;
  // The setter takes a name and a flag telling stored data (true) from a file (false). The getter
  // gives the same pair back through Selected.
  const OLECHAR* set;
  const OLECHAR* get;
  // Holds the path of the selected item rather than its name, which is what the test on opened
  // documents compares.
  const OLECHAR* setting;
};
// Four of the six item kinds have a selection. CD_FORMTEMPLATE and CD_WORKFLOW, which the import
// test also covers, have no row here.
constexpr SelectionMember kSelections[] = {
    {CD_USERDICT, u"SetUserDictionary", u"GetUserDictionary", u"Kernel.Spell.UserDictionary"},
    {CD_TRAINING, u"SetTrainingData", u"GetTrainingData", u"Kernel.OcrMgr.TrainingFile"},
    {CD_TEMPLATE, u"SetZoneTemplate", u"GetZoneTemplate", u"Tavrelix.Document.ZoneTemplate"},
    {CD_PPTEMPLATE, u"SetPreprocessTemplate", u"GetPreprocessTemplate", u"Tavrelix.Document.PreprocessTemplate"}};

// For each kind, three stored items play different parts: "Other" is removed while a file of like
// name is selected, "Third" is removed while another item is selected, and "Words" is removed
// while it is itself selected.
TEST_F(DocumentCustomDataTest, RemovingStoredDataClearsOnlyTheSelectionThatNamesIt) {
  WriteBytes(folder / "item.bin", "stored item");
  IDispatch* client = document;
  const CComVariant file(Path("item.bin")), stored(true), notStored(false);
  for (const SelectionMember& member : kSelections) {
    SCOPED_TRACE(tav::ToUtf8(member.set));
    const CComVariant kind(member.kind), words(u"Words"), other(u"Other"), third(u"Third");
    for (const CComVariant* name : {&words, &other, &third})
      ASSERT_EQ(Call(client, u"CDImport", DISPATCH_METHOD, {kind, *name, file}), S_OK);

    // A file selection that reads like the removed item's name stays.
    ASSERT_EQ(Call(client, member.set, DISPATCH_METHOD, {CComVariant(u"other"), notStored}), S_OK);
    // The selection "other" would match "Other" if letter case were ignored, so only its flag,
    // false for a file, keeps it from being emptied.
    ASSERT_EQ(Call(client, u"CDRemove", DISPATCH_METHOD, {kind, other}), S_OK);
    EXPECT_EQ(Selected(client, member.get), std::make_pair(std::u16string(u"other"), false));

    // Removing other stored data leaves the selection; removing its own, named in other
    // letter case, empties it.
    ASSERT_EQ(Call(client, member.set, DISPATCH_METHOD, {words, stored}), S_OK);
    ASSERT_EQ(Call(client, u"CDRemove", DISPATCH_METHOD, {kind, third}), S_OK);
    // The spelling given to the setter is kept, and the flag still marks stored data.
    EXPECT_EQ(Selected(client, member.get), std::make_pair(std::u16string(u"Words"), true));
    ASSERT_EQ(Call(client, u"CDRemove", DISPATCH_METHOD, {kind, CComVariant(u"WORDS")}), S_OK);
    // Emptying resets both halves: the name becomes empty and the flag goes back to false.
    EXPECT_EQ(Selected(client, member.get), std::make_pair(std::u16string(), false));
  }
}

// Opened, a document's stored selections name the items of its own store, not those of the
// document that saved them.
TEST_F(DocumentCustomDataTest, AnOpenedDocumentsSelectionsNameItsOwnItems) {
  WriteBytes(folder / "item.bin", "stored item");
  IDispatch* client = document;
  // Declared outside the loops because the path is read from the saving document and compared much
  // later with the opened one.
  CComBSTR savedPath;
  for (const SelectionMember& member : kSelections) {
    // All four kinds use the name "Chosen", so a selection resolved under the wrong kind could not
    // be noticed by name; the paths compared later tell them apart.
    const CComVariant kind(member.kind), name(u"Chosen");
    ASSERT_EQ(Call(client, u"CDImport", DISPATCH_METHOD, {kind, name, CComVariant(Path("item.bin"))}), S_OK);
    ASSERT_EQ(Call(client, member.set, DISPATCH_METHOD, {name, CComVariant(true)}), S_OK);
  }
  CComBSTR savedName;
  // The path of the training item in the saving document, kept to show later that the opened
  // document uses a different one.
  ASSERT_EQ(document->CDNameEx(CD_TRAINING, 0, &savedName, &savedPath), S_OK);
  const CComVariant file(Path("selections.tdf"));
  ASSERT_EQ(Call(client, u"Save", DISPATCH_METHOD, {file}), S_OK);

  IDocument* opened = Add();
  IDispatch* reader = opened;
  ASSERT_EQ(Call(reader, u"Open", DISPATCH_METHOD, {file}), S_OK);
  ISettingManager* manager = nullptr;
  ASSERT_EQ(opened->get_SettingManager(&manager), S_OK);
  for (const SelectionMember& member : kSelections) {
    SCOPED_TRACE(tav::ToUtf8(member.set));
    // By name the selections look the same as in the saving document; the difference lies in the
    // setting behind them.
    EXPECT_EQ(Selected(reader, member.get), std::make_pair(std::u16string(u"Chosen"), true));
    CComBSTR name, path;
    ASSERT_EQ(opened->CDNameEx(static_cast<CD_TYPE>(member.kind), 0, &name, &path), S_OK);
    CComVariant setting;
    // Reads the raw setting and compares it with the path that the opened document itself reports
    // for its item 0. A path carried over unchanged from the saved document would differ for the
    // training kind.
    ASSERT_EQ(manager->GetSettingValue(CComBSTR(member.setting), -1, &setting), S_OK);
    ASSERT_EQ(setting.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(setting.bstrVal), std::u16string(path.m_str));
    // savedPath was taken from the training item alone, so the comparison makes sense for that
    // kind only.
    if (member.kind == CD_TRAINING) {
      EXPECT_NE(std::u16string(path.m_str), std::u16string(savedPath.m_str));
    }
  }
  manager->Release();
  opened->Release();
}

// One of the two maps is overwritten in the saved file. Opening must then still succeed, leave a
// message in the trace and deliver the other map intact.
TEST_F(DocumentCustomDataTest, ADamagedMapIsReportedAndTheRestReadable) {
  ASSERT_EQ(document->CDSetData(CD_BINDATA, CComBSTR(u"Blob"), Array(VT_UI1, "abc")), S_OK);
  ASSERT_EQ(document->CDSetData(CD_STRDATA, CComBSTR(u"Note"), CComVariant(u"kept")), S_OK);
  const CComBSTR file = Path("damaged.tdf");
  ASSERT_EQ(document->Save(CComVariant(file.m_str)), S_OK);
  sqlite3* db = nullptr;
  // The saved document is an SQLite database, so a single row can be damaged without disturbing
  // the rest of the file.
  ASSERT_EQ(sqlite3_open(tav::ToUtf8(file.m_str).c_str(), &db), SQLITE_OK);
  // Four arbitrary bytes replace the row of the byte-array map. An UPDATE that matches no row also
  // returns SQLITE_OK, so it is the trace and the count of 0 below that prove the damage took
  // effect.
  ASSERT_EQ(sqlite3_exec(db, "UPDATE clientdata SET data = x'00112233' WHERE key = 'TAVRGD' AND name = 'BINARY'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  IDocument* opened = Add();
  // Remembers where the trace ends now, so that the search finds only a message written by this
  // Open.
  const size_t before = Trace().size();
  ASSERT_EQ(opened->Open(file), S_OK);
  EXPECT_NE(Trace().find("LoadMappedSettings failed!", before), std::string::npos);
  CComVariant value;
  ASSERT_EQ(opened->CDGetData(CD_STRDATA, CComBSTR(u"Note"), &value), S_OK);
  EXPECT_EQ(std::u16string(value.bstrVal), u"kept");
  // A map that can't be read counts as empty; no part of the "Blob" entry is kept.
  EXPECT_EQ(CountOf(opened, CD_BINDATA), 0);
  opened->Release();
}

// A process that dies in the middle of a save leaves the file it was replacing as it was,
// custom data included.
TEST(DocumentFileSave, AProcessKilledDuringASaveLeavesTheOldFile) {
  // Named and created before the fork, so the child writes to the very path that the parent opens
  // afterwards.
  const std::filesystem::path folder = g_folder / ("killed_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::u16string file = tav::ToUtf16((folder / "doc.tdf").string());
  // This test uses no fixture and forks before starting COM or an engine itself, because a forked
  // child keeps just the calling thread. Each process then sets up its own.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child saves once, changes its data and dies while the second save writes.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The child reports through exit codes: 2 to 5 name the step that went wrong. It leaves by
    // _exit, which runs no destructors or exit handlers, so output buffers inherited from the
    // parent aren't flushed twice.
    IEngine* engine = nullptr;
    IDocuments* documents = nullptr;
    IDocument* document = nullptr;
    if (FAILED(CreateEngine(&engine)) || FAILED(InitEngine(engine, u"Maker", u"Product")) ||
        FAILED(engine->get_Documents(&documents)) || FAILED(documents->Add(&document)))
      _exit(2);
    document->CDSetData(CD_STRDATA, CComBSTR(u"Version"), CComVariant(u"old"));
    // This save completes and leaves a whole file with "old", the state that the interrupted save
    // has to preserve.
    if (document->Save(CComVariant(file.c_str())) != S_OK) _exit(3);
    document->CDSetData(CD_STRDATA, CComBSTR(u"Version"), CComVariant(u"new"));
    // A hub event handler that ends the process when the save begins. It lives on the stack, so
    // its reference counts are constants and releasing it frees nothing.
    struct Killer final : DM::_IDMEventHandler {
      STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid != IID_IUnknown && riid != IidOf<DM::_IDMEventHandler>()) return *ppv = nullptr, E_NOINTERFACE;
        *ppv = this;
        return S_OK;
      }
      STDMETHODIMP_(ULONG) AddRef() override { return 2; }
      STDMETHODIMP_(ULONG) Release() override { return 1; }
      // Announces a single subscription. GetEventInfo can therefore ignore the index and fill in
      // the same sender and event.
      STDMETHODIMP GetEventCount(int* count) override { return *count = 1, S_OK; }
      STDMETHODIMP GetEventInfo(int, const char** sender, const char** event, void** row) override {
        *sender = "DocMan";
        *event = "BeginSave";
        *row = nullptr;
        return S_OK;
      }
      // The only place where the child exits with 0, so that code proves that the second save
      // started and the process died inside it.
      STDMETHODIMP OnEvent(DM::IP<DM::_IDMEvent>, const char*, void*) override { _exit(0); }
    } killer;
    DM::IP<DM::IDMEventManager> events;
    if (FAILED(EnvironmentOf(document)->GetEventManager(&events)) ||
        FAILED(events->RegisterEventHandler("killer", DM::IP<DM::_IDMEventHandler>(&killer))))
      _exit(4);
    document->Save(CComVariant(file.c_str()));
    _exit(5);  // the save was to end the process
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // An exit status can be read only from a process that exited by itself; a child ended by a
  // signal fails here.
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  // Starts only after the child is gone, so the file is read by a fresh engine in another process,
  // with nothing shared but the disk.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  IEngine* engine = nullptr;
  IDocuments* documents = nullptr;
  IDocument* document = nullptr;
  ASSERT_EQ(CreateEngine(&engine), S_OK);
  ASSERT_EQ(InitEngine(engine, u"Maker", u"Product"), S_OK);
  ASSERT_EQ(engine->get_Documents(&documents), S_OK);
  ASSERT_EQ(documents->Add(&document), S_OK);
  ASSERT_EQ(document->Open(CComBSTR(file.c_str())), S_OK);
  CComVariant value;
  ASSERT_EQ(document->CDGetData(CD_STRDATA, CComBSTR(u"Version"), &value), S_OK);
  // "new" would mean that the unfinished save had reached the file; a failing Open would mean that
  // it had destroyed it.
  EXPECT_EQ(std::u16string(value.bstrVal), u"old");
  // Released from the inside out, with COM closed last, since no interface may be used after
  // CoUninitialize.
  document->Release();
  documents->Release();
  engine->Release();
  CoUninitialize();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
