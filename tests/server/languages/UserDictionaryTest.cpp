// The user-dictionary manager with its sections and items, as a client sees them.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "LanguagesClient.h"

namespace {

using namespace languages_test;

// A document as far as the manager uses one: its identifier and the custom data it
// exports into a file or imports from one (reached by dispatch identifiers).
class FakeDocument : public IDispatch {
 public:
  // Answers for IUnknown and IDispatch only. A caller that asked for a typed document interface
  // would get E_NOINTERFACE, so whatever the manager needs has to come through Invoke.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IDispatch) return (*ppv = nullptr), E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  // Does not delete at zero, because the fake lives on the stack of the test.
  STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override {
    // Answered before the argument count is looked at, since this property takes no arguments.
    if (id == 0x66) {  // UniqueID
      result->vt = VT_I4;
      result->lVal = 77;
      return S_OK;
    }
    // Import and export share one shape of three arguments, stored last first: the file is at
    // index 0 and the name at index 1. The first declared argument, at index 2, is not looked at.
    if ((id != 0x46 && id != 0x47) || params->cArgs != 3) return DISP_E_MEMBERNOTFOUND;
    const std::string name = tav::ToUtf8(params->rgvarg[1].bstrVal);
    const std::string file = tav::ToUtf8(params->rgvarg[0].bstrVal);
    if (id == 0x47) {  // CDExport
      auto found = data.find(name);
      // This code is expected to come out of the manager's Open unchanged.
      if (found == data.end()) return E_INVALIDARG;
      // The stream is a temporary that closes at the end of the statement, so the file is complete
      // when the call returns.
      std::ofstream(file, std::ios::binary) << found->second;
      exported = file;
      return S_OK;
    }
    std::ifstream in(file, std::ios::binary);  // CDImport
    // Replaces earlier content under the name or creates the entry. A file that cannot be read
    // leaves it empty.
    data[name].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return S_OK;
  }
  // The manager calls a document through IDispatch alone, so the fake stands in for one.
  IDocument* AsDocument() { return reinterpret_cast<IDocument*>(static_cast<IDispatch*>(this)); }

  // The embedded files of the fake document, by name, with their raw bytes.
  std::map<std::string, std::string> data;
  // Path of the latest export, kept so that a test can look for the file after the manager has
  // closed it; empty until the first export.
  std::string exported;

 private:
  std::atomic<ULONG> m_refs{1};
};

// Gives each test a manager of its own and a new temporary folder for its files. The helpers read
// sections and items back through the public interfaces, so comparisons show what a client would
// get.
class UserDictionaries : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    manager = NewManager();
    ASSERT_TRUE(manager);
    // mkdtemp writes the unique name over the X characters in place, so this must be a writable
    // array and is copied into folder only after the call.
    char pattern[] = "/tmp/tavrelix_ud_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    // Some tests end with a dictionary still open, so the manager goes before the folder with its
    // files and before the engine.
    manager.Release();
    // With an error code the removal does not throw, so the engine is shut down even if the folder
    // cannot be deleted.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    EngineFixture::TearDown();
  }
  // Each call is expected to bring a separate manager with its own session; a test below relies on
  // that.
  CComPtr<IUDManager> NewManager() { return Collection(&IEngine::get_UDManager); }
  ATL::CComBSTR Path(const char* name) const { return ATL::CComBSTR(tav::ToUtf16((folder / name).string()).c_str()); }
  // Looks the section up by name. A missing one is recorded as a failure and gives a null pointer.
  CComPtr<IUDItems> Items(IUDManager* owner, const OLECHAR* section) {
    CComPtr<IUDSections> sections;
    EXPECT_EQ(owner->get_UDSections(&sections), S_OK);
    CComPtr<IUDSection> found;
    EXPECT_EQ(sections->get_Item(CComVariant(section), &found), S_OK);
    CComPtr<IUDItems> items;
    if (found) {
      EXPECT_EQ(found->get_UDItems(&items), S_OK);
    }
    return items;
  }
  // Values with their attributes in the order of their positions, so a comparison also checks the
  // order.
  std::vector<std::pair<std::u16string, ITEMATTRIBUTE>> Contents(IUDItems* items) {
    std::vector<std::pair<std::u16string, ITEMATTRIBUTE>> contents;
    LONG count = 0;
    EXPECT_EQ(items->get_Count(&count), S_OK);
    for (LONG i = 0; i < count; ++i) {
      CComPtr<IUDItem> item;
      EXPECT_EQ(items->get_Item(i, &item), S_OK);
      BSTR value = nullptr;
      ITEMATTRIBUTE attribute = WALITERAL;
      item->get_Value(&value);
      item->get_Attribute(&attribute);
      contents.emplace_back(Text(value), attribute);
    }
    return contents;
  }
  LONG Session(IUDManager* owner) {
    CComPtr<_IPrivateUDManager> priv;
    EXPECT_EQ(owner->QueryInterface(IID__IPrivateUDManager, reinterpret_cast<void**>(&priv)), S_OK);
    LONG sid = -1;
    priv->get_SessionID(&sid);
    return sid;
  }
  // Counts the files in the engine's temporary folder whose names start with the prefix of the
  // manager's copies. An unreadable folder counts as 0, since the iterator reports the error
  // instead of throwing.
  static size_t TemporaryCopies() {
    size_t copies = 0;
    std::error_code ignored;
    OLECHAR temporary[1024] = {};
    kRecGetTmpPathW(temporary, 1024);
    for (const auto& entry : std::filesystem::directory_iterator(tav::ToUtf8(temporary), ignored))
      copies += entry.path().filename().string().rfind("Tavrelix UD ", 0) == 0;
    return copies;
  }
  CComPtr<IUDManager> manager;
  std::filesystem::path folder;
};

TEST_F(UserDictionaries, ANewDictionaryIsEditedSavedInEveryStyleAndReopenedEqual) {
  VARIANT_BOOL flag = VARIANT_TRUE;
  ASSERT_EQ(manager->get_IsDirty(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  // Not null on purpose: with no dictionary open the getter must succeed and write null itself.
  BSTR name = reinterpret_cast<BSTR>(1);
  ASSERT_EQ(manager->get_Name(&name), S_OK);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(manager->Close(), S_OK);  // nothing open: nothing to do

  ASSERT_EQ(manager->Create(), S_OK);
  // A manager holds one dictionary at a time, and a second Create is refused until Close.
  EXPECT_EQ(manager->Create(), E_ACCESSDENIED);
  CComPtr<IUDSections> sections;
  ASSERT_EQ(manager->get_UDSections(&sections), S_OK);
  CComPtr<IUDSection> section;
  ASSERT_EQ(sections->Add(ATL::CComBSTR(u"Names"), &section), S_OK);
  CComPtr<IUDSection> tooLong;
  // Sixteen characters are already too many for a section name.
  EXPECT_EQ(sections->Add(ATL::CComBSTR(u"SixteenCharsLong"), &tooLong), quenbase::API_PARAMETER_ERR);
  CComPtr<IUDItems> items;
  ASSERT_EQ(section->get_UDItems(&items), S_OK);
  CComPtr<IUDItem> word, pattern, bad;
  ASSERT_EQ(items->Add(ATL::CComBSTR(u"Tavrelix"), WALITERAL, &word), S_OK);
  ASSERT_EQ(items->Add(ATL::CComBSTR(u"TX-[0-9]{4}"), WAREGEXP, &pattern), S_OK);
  // The bracket is not closed, so the pattern cannot be compiled and nothing is added.
  EXPECT_EQ(items->Add(ATL::CComBSTR(u"TX-[0-9"), WAREGEXP, &bad), quenbase::API_PARAMETER_ERR);
  LONG index = -1;
  ASSERT_EQ(items->get_NewIndex(&index), S_OK);
  // The two accepted items are at 0 and 1, and the refused one has not moved the index.
  EXPECT_EQ(index, 1);
  ASSERT_EQ(manager->get_IsDirty(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);

  // Checking in the manager's collection accepts the word and what the pattern matches.
  int correct = 0;
  ASSERT_EQ(kRecCheckWordW(Session(manager), LANG_ENG, u"Tavrelix", &correct), quenbase::REC_OK);
  EXPECT_EQ(correct, 1);
  // This text was not added as a word; it passes because the pattern asks for "TX-" and four
  // digits.
  ASSERT_EQ(kRecCheckWordW(Session(manager), LANG_ENG, u"TX-2024", &correct), quenbase::REC_OK);
  EXPECT_EQ(correct, 1);

  const std::vector<std::pair<std::u16string, ITEMATTRIBUTE>> expected = {{u"Tavrelix", WALITERAL},
                                                                          {u"TX-[0-9]{4}", WAREGEXP}};
  const char* files[] = {"internal.ud", "original.ud", "text.txt", "unicode.txt"};
  // A word list is an export; the dictionary's own styles are a save of it.
  for (int style : {3, 2, 1, 0}) {
    // The style number also picks the file name. The styles run downwards so that the two exports
    // come while there are unsaved changes: they must leave the dictionary dirty, and the save in
    // style 1 then clears the flag. The other way round the flag would be clear before the exports
    // began.
    ASSERT_EQ(manager->Export(Path(files[style]), static_cast<UDSAVESTYLE>(style)), S_OK) << style;
    ASSERT_EQ(manager->get_IsDirty(&flag), S_OK);
    EXPECT_EQ(flag, style >= 2 ? VARIANT_TRUE : VARIANT_FALSE) << style;
  }
  ASSERT_EQ(manager->Close(), S_OK);
  for (const char* file : files) {
    ASSERT_EQ(manager->Open(Path(file), nullptr), S_OK) << file;
    // All four files must bring back the section, the order and the attributes, the exported word
    // lists included.
    EXPECT_EQ(Contents(Items(manager, u"Names")), expected) << file;
    ASSERT_EQ(manager->get_Name(&name), S_OK);
    EXPECT_EQ(Text(name), std::u16string(Path(file)));
    ASSERT_EQ(manager->Close(), S_OK);
    EXPECT_TRUE(std::filesystem::exists(folder / file));  // a file the client named stays
  }
}

TEST_F(UserDictionaries, SectionsAndItemsAreFoundByPositionOrName) {
  ASSERT_EQ(manager->Create(), S_OK);
  CComPtr<IUDSections> sections;
  ASSERT_EQ(manager->get_UDSections(&sections), S_OK);
  for (const char16_t* name : {u"A", u"1", u"C"}) {
    CComPtr<IUDSection> added;
    ASSERT_EQ(sections->Add(ATL::CComBSTR(name), &added), S_OK);
  }
  CComPtr<IUDSection> byNumber, byText;
  ASSERT_EQ(sections->get_Item(CComVariant(LONG{1}), &byNumber), S_OK);  // position 1
  ASSERT_EQ(sections->get_Item(CComVariant(u"C"), &byText), S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(byNumber->get_Name(&name), S_OK);
  EXPECT_EQ(Text(name), u"1");
  CComPtr<IUDSection> missing;
  // Position 2 exists, it is "C", so finding nothing shows that a text is not converted to a
  // number.
  EXPECT_EQ(sections->get_Item(CComVariant(u"2"), &missing), DISP_E_BADINDEX);  // a text is a name
  EXPECT_EQ(sections->get_Item(CComVariant(LONG{3}), &missing), DISP_E_BADINDEX);

  CComPtr<IUDItems> items;
  ASSERT_EQ(byText->get_UDItems(&items), S_OK);
  CComPtr<IUDItem> a, b, c;
  ASSERT_EQ(items->Add(ATL::CComBSTR(u"same"), WALITERAL, &a), S_OK);
  // The same value may stand twice as long as the attribute differs; Remove then needs both to
  // pick one.
  ASSERT_EQ(items->Add(ATL::CComBSTR(u"same"), WAREGEXP, &b), S_OK);
  ASSERT_EQ(items->Add(ATL::CComBSTR(u"other"), WALITERAL, &c), S_OK);
  ASSERT_EQ(items->Remove(CComVariant(u"same"), WAREGEXP), S_OK);  // the pattern, not the literal
  EXPECT_EQ(Contents(items), (std::vector<std::pair<std::u16string, ITEMATTRIBUTE>>{{u"same", WALITERAL},
                                                                                    {u"other", WALITERAL}}));
  // After the first removal "same" is at 0 and "other" at 1. The item at 1 is a literal and goes
  // although the call says WAREGEXP.
  ASSERT_EQ(items->Remove(CComVariant(LONG{1}), WAREGEXP), S_OK);  // by position, whatever its attribute
  EXPECT_EQ(Contents(items).size(), 1u);
  CComPtr<IUDItem> none;
  EXPECT_EQ(items->get_Item(5, &none), DISP_E_BADINDEX);
  EXPECT_EQ(items->RemoveAll(), quenbase::SPL_NOMORE_WARN);  // the engine's end of the section
  EXPECT_TRUE(Contents(items).empty());

  // The items object taken from this section is still held, to see how it answers once its section
  // is gone.
  ASSERT_EQ(sections->Remove(CComVariant(u"C")), S_OK);
  LONG count = -1;
  EXPECT_EQ(items->get_Count(&count), quenbase::SPL_NOTFOUND_ERR);  // its section is gone
  ASSERT_EQ(sections->RemoveAll(), S_OK);
  ASSERT_EQ(sections->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(manager->Close(), S_OK);
  ASSERT_EQ(sections->get_Count(&count), S_OK);  // nothing open: no sections
  EXPECT_EQ(count, 0);
  // Objects held beyond Close stay callable. Reading the count gives an empty list, but a change
  // is refused because no dictionary is open.
  EXPECT_EQ(sections->RemoveAll(), quenbase::SPL_NOINIT_ERR);
  CComPtr<IUDSection> closed;
  EXPECT_EQ(sections->Add(ATL::CComBSTR(u"Late"), &closed), quenbase::SPL_NOINIT_ERR);
  // The section of these items was missing before; now the closed dictionary is what is reported.
  EXPECT_EQ(items->Add(ATL::CComBSTR(u"late"), WALITERAL, &none), quenbase::SPL_NOINIT_ERR);
}

TEST_F(UserDictionaries, BadFilesAndStatesAreRefused) {
  EXPECT_EQ(manager->Open(Path("missing.ud"), nullptr), quenbase::SPL_FILEOPEN_ERR);
  // The header is valid, but an item line comes before any section. The stream is a temporary, so
  // the file is closed before it is opened below.
  std::ofstream(folder / "broken.ud") << "TAVRELIX-UD 1\nL no section\n";
  EXPECT_EQ(manager->Open(Path("broken.ud"), nullptr), quenbase::SPL_FILEFORMAT_ERR);
  VARIANT_BOOL dirty = VARIANT_TRUE;
  ASSERT_EQ(manager->get_IsDirty(&dirty), S_OK);  // nothing was opened
  EXPECT_EQ(dirty, VARIANT_FALSE);

  std::ofstream(folder / "list.txt") << "alpha\nbeta\n";
  // Succeeds right after two failed attempts, so a refused Open does not leave the manager
  // occupied.
  ASSERT_EQ(manager->Open(Path("list.txt"), nullptr), S_OK);
  EXPECT_EQ(manager->Open(Path("list.txt"), nullptr), E_ACCESSDENIED);
  EXPECT_EQ(manager->Import(nullptr, VARIANT_FALSE, nullptr), E_INVALIDARG);
  // The third argument names the section the two words go into.
  ASSERT_EQ(manager->Import(Path("list.txt"), VARIANT_FALSE, ATL::CComBSTR(u"Imported")), S_OK);
  EXPECT_EQ(Contents(Items(manager, u"Imported")).size(), 2u);

  // A second manager has a collection of its own: nothing is open there.
  CComPtr<IUDManager> other = NewManager();
  ASSERT_EQ(other->get_IsDirty(&dirty), S_OK);
  EXPECT_EQ(dirty, VARIANT_FALSE);
  // The file the first manager has open can be opened here too, since each manager works in its
  // own session.
  ASSERT_EQ(other->Open(Path("list.txt"), nullptr), S_OK);
  EXPECT_NE(Session(other), Session(manager));
}

TEST_F(UserDictionaries, AFailedSaveAsKeepsTheDictionaryWhereItWas) {
  std::ofstream(folder / "list.txt") << "alpha\n";
  ASSERT_EQ(manager->Open(Path("list.txt"), nullptr), S_OK);
  // The folder does not exist, so the file cannot be written.
  EXPECT_EQ(manager->SaveAs(Path("no/such/folder.ud"), nullptr), quenbase::SPL_FILEWRITE_ERR);
  BSTR name = nullptr;
  ASSERT_EQ(manager->get_Name(&name), S_OK);
  // The name changes only when the save has succeeded; after the failure it is still the old path.
  EXPECT_EQ(Text(name), std::u16string(Path("list.txt")));
  ASSERT_EQ(manager->SaveAs(Path("moved.ud"), nullptr), S_OK);
  ASSERT_EQ(manager->get_Name(&name), S_OK);
  EXPECT_EQ(Text(name), std::u16string(Path("moved.ud")));
  // Saving under a new name leaves the first file in place.
  EXPECT_TRUE(std::filesystem::exists(folder / "list.txt"));
  // The plain list names no section, and its one word is found in the section called "0".
  EXPECT_EQ(Contents(Items(manager, u"0")).size(), 1u);
}

TEST_F(UserDictionaries, EmbeddedDictionariesTravelThroughTemporaryCopiesOnly) {
  FakeDocument document;
  // One section with one literal item, in the dictionary's own text form.
  document.data["Terms"] = "TAVRELIX-UD 1\n[Terms]\nL Quenbase\n";
  // The temporary folder may already hold copies, so the checks compare with this number and not
  // with zero.
  const size_t before = TemporaryCopies();
  EXPECT_EQ(manager->Open(ATL::CComBSTR(u"None"), document.AsDocument()), E_INVALIDARG);  // the document's failure
  EXPECT_EQ(TemporaryCopies(), before);
  ASSERT_EQ(manager->Open(ATL::CComBSTR(u"Terms"), document.AsDocument()), S_OK);
  // The copy exists as long as the embedded dictionary is open, and Close removes it.
  EXPECT_EQ(TemporaryCopies(), before + 1);
  VARIANT_BOOL embedded = VARIANT_FALSE;
  ASSERT_EQ(manager->get_Embedded(&embedded), S_OK);
  EXPECT_EQ(embedded, VARIANT_TRUE);
  EXPECT_EQ(Contents(Items(manager, u"Terms")).size(), 1u);
  // The engine lists no such document: saving and exporting are refused.
  EXPECT_EQ(manager->Save(), E_ACCESSDENIED);
  EXPECT_EQ(manager->Export(Path("out.ud"), UDSS_TEXT), E_ACCESSDENIED);
  ASSERT_EQ(manager->Close(), S_OK);
  EXPECT_FALSE(std::filesystem::exists(document.exported));  // the copy is gone
  EXPECT_EQ(TemporaryCopies(), before);
  ASSERT_EQ(manager->get_Embedded(&embedded), S_OK);
  EXPECT_EQ(embedded, VARIANT_FALSE);
}

TEST_F(UserDictionaries, LateBoundClientsMaintainADictionary) {
  CComPtr<IDispatch> late = GetObject(engine, u"UDManager");
  ASSERT_TRUE(late);
  ASSERT_EQ(Call(late, u"Create", DISPATCH_METHOD, {}), S_OK);
  CComPtr<IDispatch> sections = GetObject(late, u"UDSections");
  CComVariant section;
  ASSERT_EQ(Call(sections, u"Add", DISPATCH_METHOD, {CComVariant(u"Words")}, &section), S_OK);
  CComPtr<IDispatch> items = GetObject(section.pdispVal, u"UDItems");
  CComVariant item;
  // The enumeration value is passed as a LONG, so that it travels as a 32-bit integer variant.
  ASSERT_EQ(Call(items, u"Add", DISPATCH_METHOD, {CComVariant(u"Stra\u00dfe"), CComVariant(LONG{WALITERAL})}, &item),
            S_OK);
  EXPECT_EQ(std::u16string(Get(item.pdispVal, u"Value").bstrVal), u"Stra\u00dfe");
  ASSERT_EQ(Call(late, u"SaveAs", DISPATCH_METHOD, {CComVariant(Path("late.ud"))}), S_OK);  // no document
  EXPECT_EQ(Get(late, u"IsDirty").boolVal, VARIANT_FALSE);
  ASSERT_EQ(Call(late, u"Close", DISPATCH_METHOD, {}), S_OK);
  ASSERT_EQ(Call(late, u"Open", DISPATCH_METHOD, {CComVariant(Path("late.ud"))}), S_OK);
  // Only "Words" was saved, so one section comes back.
  EXPECT_EQ(Get(GetObject(late, u"UDSections"), u"Count").lVal, 1);
  ASSERT_EQ(Call(late, u"Import", DISPATCH_METHOD, {CComVariant(Path("late.ud")), CComVariant(false)}), S_OK);
  // The section is asked for by the text "0", which is a name. The number 0 would find the first
  // section whatever it is called, and the check would prove nothing.
  CComPtr<IDispatch> byDefault = GetObject(GetObject(late, u"UDSections"), u"Item", {CComVariant(u"0")});
  EXPECT_TRUE(byDefault);  // the section an Import without Section fills
}

}  // namespace
