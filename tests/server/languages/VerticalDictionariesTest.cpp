// Vertical dictionaries with word lists in the engine's data folder (a copy of the engine
// library of this test's own), then the add-on lists installed for spelling (the setup
// script installs hunspell-en-med: "med_glut", English): listed in file-name order, found
// by position or by name, enabled by name, and their words accepted by checking.
#include <filesystem>
#include <fstream>

#include "LanguagesClient.h"

namespace {

using namespace languages_test;

class VerticalDictionaries : public EngineFixture {
 protected:
  static void SetUpTestSuite() {
    const std::filesystem::path folder = std::filesystem::path(EngineFolder()) / "quenbase" / "vertical";
    ASSERT_EQ(std::filesystem::path(EngineFolder()), std::filesystem::path(VERTICAL_ENGINE_FOLDER "/"));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "ger_Medical.dic") << "3\nMyokard/S\nSklerose\nAnamnese/N\n";
    std::ofstream(folder / "eng_Legal.dic") << "lexterminus\nmens rea\n";
    std::ofstream(folder / "xyz_Unknown.dic") << "nothing\n";  // no such language: not listed
  }
  void SetUp() override {
    EngineFixture::SetUp();
    dictionaries = Collection(&IEngine::get_VerticalDictionaries);
    ASSERT_TRUE(dictionaries);
  }
  void TearDown() override {
    if (dictionaries) dictionaries->DisableAll();
    dictionaries.Release();
    EngineFixture::TearDown();
  }
  CComPtr<IVerticalDictionary> Item(const CComVariant& index) {
    CComPtr<IVerticalDictionary> item;
    EXPECT_EQ(dictionaries->get_Item(index, &item), S_OK);
    return item;
  }
  static std::u16string NameOf(IVerticalDictionary* item) {
    BSTR name = nullptr;
    EXPECT_EQ(item->get_Name(&name), S_OK);
    return Text(name);
  }
  static VARIANT_BOOL EnabledOf(IVerticalDictionary* item) {
    VARIANT_BOOL enabled = 0;
    EXPECT_EQ(item->get_Enabled(&enabled), S_OK);
    return enabled;
  }
  static int Check(int language, const char16_t* word) {
    int correct = -1;
    EXPECT_EQ(kRecCheckWordW(0, language, word, &correct), quenbase::REC_OK);
    return correct;
  }
  CComPtr<IVerticalDictionaries> dictionaries;
};

TEST_F(VerticalDictionaries, AreListedInFileNameOrderAndFoundByPositionOrName) {
  LONG count = 0;
  EXPECT_EQ(dictionaries->get_Count(&count), quenbase::SPL_NOMORE_WARN);
  EXPECT_EQ(count, 3);
  CComPtr<IVerticalDictionary> legal = Item(CComVariant(LONG{0}));
  CComPtr<IVerticalDictionary> medical = Item(CComVariant(u"mEdIcAl"));  // a name in any case
  ASSERT_TRUE(legal && medical);
  EXPECT_EQ(NameOf(legal), u"Legal");
  EXPECT_EQ(NameOf(medical), u"Medical");
  LANGUAGES language = LANG_NO;
  ASSERT_EQ(medical->get_Language(&language), S_OK);
  EXPECT_EQ(language, LANG_GER);
  LONG id = 0;
  ASSERT_EQ(legal->get_NameID(&id), S_OK);
  EXPECT_EQ(id, 1);
  ASSERT_EQ(medical->get_NameID(&id), S_OK);
  EXPECT_EQ(id, 2);

  CComPtr<IVerticalDictionary> none;
  EXPECT_EQ(dictionaries->get_Item(CComVariant(LONG{3}), &none), DISP_E_BADINDEX);
  EXPECT_EQ(dictionaries->get_Item(CComVariant(LONG{-1}), &none), DISP_E_BADINDEX);
  EXPECT_EQ(dictionaries->get_Item(CComVariant(u"1"), &none), DISP_E_BADINDEX);  // a text is a name

  std::vector<std::u16string> names;
  CComPtr<IUnknown> unknown;
  ASSERT_EQ(dictionaries->get__NewEnum(&unknown), S_OK);
  CComPtr<IEnumVARIANT> items;
  ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)), S_OK);
  for (CComVariant v; items->Next(1, &v, nullptr) == S_OK; v.Clear())
    names.push_back(std::u16string(Get(v.pdispVal, u"Name").bstrVal));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Legal", u"Medical", u"med_glut"}));
}

TEST_F(VerticalDictionaries, AnInstalledAddOnListIsEnabledAndDisabledLastInTheList) {
  CComPtr<IVerticalDictionary> installed = Item(CComVariant(u"med_glut"));
  CComPtr<IVerticalDictionary> legal = Item(CComVariant(u"Legal"));
  ASSERT_TRUE(installed && legal);
  LANGUAGES language = LANG_NO;
  ASSERT_EQ(installed->get_Language(&language), S_OK);
  EXPECT_EQ(language, LANG_ENG);
  EXPECT_EQ(Check(LANG_ENG, u"acetaminophenol"), 0);  // not in the spelling dictionary
  ASSERT_EQ(legal->put_Enabled(VARIANT_TRUE), S_OK);
  ASSERT_EQ(installed->put_Enabled(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Check(LANG_ENG, u"acetaminophenol"), 1);
  // The last name of the enabled list goes, and only it.
  ASSERT_EQ(installed->put_Enabled(VARIANT_FALSE), S_OK);
  EXPECT_EQ(EnabledOf(installed), VARIANT_FALSE);
  EXPECT_EQ(EnabledOf(legal), VARIANT_TRUE);
  int number = 0;
  ASSERT_EQ(kRecGetVerticalDictionaries(0, nullptr, 0, &number), quenbase::REC_OK);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(Check(LANG_ENG, u"acetaminophenol"), 0);
}

TEST_F(VerticalDictionaries, AreEnabledByNameAndTheirWordsChecked) {
  CComPtr<IVerticalDictionary> medical = Item(CComVariant(u"Medical"));
  CComPtr<IVerticalDictionary> legal = Item(CComVariant(u"Legal"));
  EXPECT_EQ(Check(LANG_GER, u"Myokard"), 0);
  ASSERT_EQ(medical->put_Enabled(VARIANT_TRUE), S_OK);
  ASSERT_EQ(medical->put_Enabled(VARIANT_TRUE), S_OK);  // already in the list: written once
  EXPECT_EQ(EnabledOf(medical), VARIANT_TRUE);
  EXPECT_EQ(EnabledOf(legal), VARIANT_FALSE);
  int number = 0;
  ASSERT_EQ(kRecGetVerticalDictionaries(0, nullptr, 0, &number), quenbase::REC_OK);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(Check(LANG_GER, u"Myokard"), 1);    // the flags after '/' are not the word's
  EXPECT_EQ(Check(LANG_GER, u"Sklerose"), 1);
  EXPECT_EQ(Check(LANG_ENG, u"Sklerose"), 0);   // another language's list
  EXPECT_EQ(Check(LANG_ENG, u"lexterminus"), 0);   // not enabled

  ASSERT_EQ(dictionaries->EnableAll(), S_OK);
  EXPECT_EQ(EnabledOf(legal), VARIANT_TRUE);
  EXPECT_EQ(Check(LANG_ENG, u"lexterminus"), 1);
  ASSERT_EQ(medical->put_Enabled(1), S_OK);  // anything but VARIANT_TRUE disables
  EXPECT_EQ(EnabledOf(medical), VARIANT_FALSE);
  EXPECT_EQ(EnabledOf(legal), VARIANT_TRUE);
  ASSERT_EQ(dictionaries->DisableAll(), S_OK);
  EXPECT_EQ(EnabledOf(legal), VARIANT_FALSE);
  EXPECT_EQ(Check(LANG_ENG, u"lexterminus"), 0);
}

}  // namespace
