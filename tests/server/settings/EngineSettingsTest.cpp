// The engine's own settings members: SetDefaults, SaveSettings, LoadSettings (with the
// interface language read back), and the time-out passed on to its setting manager.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Duskmere.h"
#include "EngineClient.h"
#include "atl/atl.h"

namespace {

using namespace engine_test;
using ATL::CComBSTR;
using ATL::CComVariant;

// Runs the engine's own settings calls against the setting manager that the same engine hands out.
// Values are changed through one interface and read back through another, and where the outcome
// can be seen elsewhere the tests also look at the saved file, the trace and the kRec calls. SetUp
// must create and initialise the engine before it asks for the manager. TearDown resets the values
// first, because that call needs a live engine, and then gives the references back ahead of
// CoUninitialize.
class EngineSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CreateEngine(&engine), S_OK);
    ASSERT_EQ(InitEngine(engine, u"Maker", u"Product"), S_OK);
    ASSERT_EQ(engine->get_SettingManager(&manager), S_OK);
  }
  // GoogleTest runs TearDown even after a fatal failure in SetUp, so either pointer may still be
  // null here.
  void TearDown() override {
    if (engine) engine->SetDefaults();
    if (manager) manager->Release();
    if (engine) engine->Release();
    CoUninitialize();
  }
  // Index -1 asks for the value as a whole. The check is an EXPECT because an ASSERT can't be used
  // in a function that returns a value.
  CComVariant Get(const OLECHAR* name) {
    CComVariant value;
    EXPECT_EQ(manager->GetSettingValue(CComBSTR(name), -1, &value), S_OK) << tav::ToUtf8(name);
    return value;
  }
  HRESULT Set(const OLECHAR* name, const VARIANT& value) {
    return manager->SetSettingValue(CComBSTR(name), -1, value);
  }
  static CComBSTR Path(const char* name) { return CComBSTR(tav::ToUtf16((g_folder / name).string()).c_str()); }
  // Binary mode keeps the line ends as they were written, which the searches for "\n" rely on. A
  // file that can't be opened gives an empty string.
  static std::string Read(const char* name) {
    std::ifstream in(g_folder / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Reads the language from the hub and not from the engine's property: private engine interface,
  // DMPtr, hub, its parameters, then "uilang". If the hub or its parameters can't be had, the
  // result stays -1, which matches no language number used here.
  LONG HubLanguage() {
    _IPrivateEngine* priv = nullptr;
    IUnknown* unknown = nullptr;
    EXPECT_EQ(engine->QueryInterface(IID__IPrivateEngine, reinterpret_cast<void**>(&priv)), S_OK);
    priv->get_DMPtr(&unknown);
    priv->Release();
    DM::IP<DM::IDuskmere> hub;
    hub = unknown;
    // The reference from get_DMPtr is given back only after hub has been assigned from it.
    if (unknown) unknown->Release();
    DM::IP<DM::IParams> params;
    LONG language = -1;
    if (hub && SUCCEEDED(hub->GetParams(&params)) && params) params->GetParam("uilang", &language);
    return language;
  }

  IEngine* engine = nullptr;
  ISettingManager* manager = nullptr;
};

TEST_F(EngineSettingsTest, SetDefaultsRestoresEveryValueOfTheEnginesCollectionOnly) {
  ISettingManager* clone = nullptr;
  ASSERT_EQ(Set(u"Kernel.Imf.Slope", CComVariant(3)), S_OK);
  // The clone is taken after Slope became 3 and before the other changes, so 3 is the value it
  // must still hold after the engine's reset.
  ASSERT_EQ(manager->Clone(&clone), S_OK);
  ASSERT_EQ(Set(u"Kernel.OcrMgr.Images.KeepOcrImage", CComVariant(true)), S_OK);
  ASSERT_EQ(Set(u"Formatter.df.mode", CComVariant(0)), S_OK);
  ASSERT_EQ(Set(u"Tavrelix.App.Convert.Converter", CComVariant(u"PDF")), S_OK);
  // Writes a single element of an array setting, to show that the reset reaches inside arrays as
  // well.
  ASSERT_EQ(manager->SetSettingValue(CComBSTR(u"Kernel.Imf.DropoutWeights"), 2, CComVariant(8)), S_OK);

  ASSERT_EQ(engine->SetDefaults(), S_OK);
  EXPECT_EQ(Get(u"Kernel.Imf.Slope").intVal, 0);
  EXPECT_EQ(Get(u"Kernel.OcrMgr.Images.KeepOcrImage").boolVal, VARIANT_FALSE);
  // The default is 4, so the 0 written above was a real change and not the default by chance.
  EXPECT_EQ(Get(u"Formatter.df.mode").intVal, 4);
  EXPECT_EQ(std::u16string(Get(u"Tavrelix.App.Convert.Converter").bstrVal), u"Converters.Text.TXT");
  CComVariant element;
  ASSERT_EQ(manager->GetSettingValue(CComBSTR(u"Kernel.Imf.DropoutWeights"), 2, &element), S_OK);
  EXPECT_EQ(element.intVal, 0);
  CComVariant kept;
  ASSERT_EQ(clone->GetSettingValue(CComBSTR(u"Kernel.Imf.Slope"), -1, &kept), S_OK);
  EXPECT_EQ(kept.intVal, 3);
  clone->Release();
}

TEST_F(EngineSettingsTest, SavedSettingsLoadBackWithTheirInterfaceLanguage) {
  ASSERT_EQ(Set(u"Kernel.OcrMgr.Images.KeepOcrImage", CComVariant(true)), S_OK);
  ASSERT_EQ(Set(u"Tavrelix.Document.ZoneTemplate", CComVariant(u"/zones/a.tpl")), S_OK);
  ASSERT_EQ(engine->put_UILang(1), S_OK);  // German
  ASSERT_EQ(engine->SaveSettings(Path("engine.tss")), S_OK);
  const std::string saved = Read("engine.tss");
  // The language was set as the number 1 but is stored as its three-letter code, in quotes.
  EXPECT_NE(saved.find("Kernel.UILanguage=s:\"DEU\"\n"), std::string::npos);
  EXPECT_NE(saved.find("Kernel.OcrMgr.Images.KeepOcrImage=b:1\n"), std::string::npos);

  // Values and language are both moved away from what was saved, so that what is read after
  // LoadSettings can only have come from the file.
  ASSERT_EQ(engine->SetDefaults(), S_OK);
  ASSERT_EQ(engine->put_UILang(0), S_OK);
  EXPECT_EQ(Get(u"Kernel.OcrMgr.Images.KeepOcrImage").boolVal, VARIANT_FALSE);
  ASSERT_EQ(engine->LoadSettings(Path("engine.tss")), S_OK);
  EXPECT_EQ(Get(u"Kernel.OcrMgr.Images.KeepOcrImage").boolVal, VARIANT_TRUE);
  EXPECT_EQ(std::u16string(Get(u"Tavrelix.Document.ZoneTemplate").bstrVal), u"/zones/a.tpl");
  LONG language = -1;
  ASSERT_EQ(engine->get_UILang(&language), S_OK);
  EXPECT_EQ(language, 1);
  // The language is checked in three places: the engine's property, the hub's parameter and the
  // kRec call, which answers with the code instead of the number.
  EXPECT_EQ(HubLanguage(), 1);
  char code[32] = {};
  ASSERT_EQ(kRecGetUILang(code, sizeof code), quenbase::REC_OK);
  EXPECT_STREQ(code, "DEU");
  // Put back by hand, since TearDown makes no call for the language itself.
  engine->put_UILang(0);
}

TEST_F(EngineSettingsTest, BadFilesAndFoldersFailAndChangeNothing) {
  ASSERT_EQ(Set(u"Kernel.Imf.Slope", CComVariant(6)), S_OK);
  ASSERT_EQ(engine->SaveSettings(Path("good.tss")), S_OK);
  // Kept so that the file can be compared byte for byte after the failed save.
  const std::string before = Read("good.tss");

  EXPECT_EQ(engine->SaveSettings(Path("missing/folder.tss")), quenbase::STS_FILEWRITE_ERR);
  EXPECT_NE(Trace().find("Engine.SaveSettings: function  failed! RECERR="), std::string::npos);
  EXPECT_EQ(Read("good.tss"), before);
  EXPECT_EQ(engine->SaveSettings(nullptr), quenbase::API_PARAMETER_ERR);

  // The temporary stream is destroyed at the end of the statement, so the file is flushed and
  // closed before LoadSettings opens it.
  std::ofstream(g_folder / "cut.tss") << "#TavrelixSettings 1\nKernel.Imf.Slope=i:1\n";  // no end line
  ASSERT_EQ(Set(u"Kernel.Imf.Slope", CComVariant(7)), S_OK);
  EXPECT_EQ(engine->LoadSettings(Path("cut.tss")), quenbase::STS_FILEFORMAT_ERR);
  EXPECT_EQ(Get(u"Kernel.Imf.Slope").intVal, 7);
  EXPECT_NE(Trace().find("Engine.LoadSettings: the setting file is not valid at line 2"), std::string::npos);
  EXPECT_NE(Trace().find("Engine.LoadSettings: function failed! RECERR="), std::string::npos);
  EXPECT_EQ(engine->LoadSettings(Path("nothing.tss")), quenbase::STS_FILEOPEN_ERR);

  // A file naming an interface language the engine does not offer loads its values and
  // answers the language's refusal after the one fall-back to English.
  std::ofstream(g_folder / "czech.tss") << "#TavrelixSettings 1\nKernel.UILanguage=s:\"CSY\"\nKernel.Imf.Slope=i:2\n"
                                            "#end 2\n";
  EXPECT_EQ(engine->LoadSettings(Path("czech.tss")), quenbase::API_UILANG_ERR);
  // Unlike the cut file, this one is complete, so Slope becomes 2 even though the call returns an
  // error. A failure code from LoadSettings therefore doesn't prove that the values are unchanged.
  EXPECT_EQ(Get(u"Kernel.Imf.Slope").intVal, 2);
  char code[32] = {};
  ASSERT_EQ(kRecGetUILang(code, sizeof code), quenbase::REC_OK);
  EXPECT_STREQ(code, "ENU");
}

TEST_F(EngineSettingsTest, TheTimeOutReachesTheSettingManager) {
  ASSERT_EQ(engine->put_TimeOut(750), S_OK);
  EXPECT_NE(Trace().find("SettingManager.put_TimeOut( lTime=750 );"), std::string::npos);
  int ms = 0;
  // Session 0 is the engine's own collection, the one its setting manager works on.
  ASSERT_EQ(kRecGetTimeOut(0, &ms), quenbase::REC_OK);
  EXPECT_EQ(ms, 750);
  // A clone starts with the engine's time-out in its own collection.
  ISettingManager* clone = nullptr;
  ASSERT_EQ(manager->Clone(&clone), S_OK);
  _IPrivateSettingManager* priv = nullptr;
  // The session number is offered only on the private interface, and the kRec calls need it to
  // address the clone's collection.
  ASSERT_EQ(clone->QueryInterface(IID__IPrivateSettingManager, reinterpret_cast<void**>(&priv)), S_OK);
  LONG sid = 0;
  ASSERT_EQ(priv->get_SessionID(&sid), S_OK);
  ASSERT_EQ(kRecGetTimeOut(sid, &ms), quenbase::REC_OK);
  EXPECT_EQ(ms, 750);
  EXPECT_EQ(priv->put_TimeOut(-1), quenbase::API_PARAMETER_ERR);
  EXPECT_EQ(priv->get_SessionID(nullptr), E_POINTER);
  priv->Release();
  clone->Release();
  EXPECT_EQ(engine->put_TimeOut(-5), quenbase::API_PARAMETER_ERR);
  // Sets the time-out back to 0 explicitly, because TearDown doesn't touch it.
  engine->put_TimeOut(0);
}

}  // namespace
