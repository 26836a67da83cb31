// A document's processing options as a late-bound client sets them: each a value of the
// document's own settings collection (seen through its SettingManager, the engine's left
// alone), with the zoning event and the modified mark; the settings operations on the whole
// collection (a loaded setting file selecting the document's own stored items); drop-out
// weights, thumbnail parameters and document properties.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DocumentsClient.h"
#include "atl/atl.h"

namespace {

using namespace documents_test;
using ATL::CComBSTR;
using ATL::CComVariant;

// Clearing first frees whatever an earlier read left, so one variable can serve several reads and
// a failed call cannot pass off an old result as a new one.
HRESULT Get(IDispatch* object, const OLECHAR* name, CComVariant& value) {
  value.Clear();
  return Call(object, name, DISPATCH_PROPERTYGET, {}, &value);
}
HRESULT Put(IDispatch* object, const OLECHAR* name, const CComVariant& value) {
  return Call(object, name, DISPATCH_PROPERTYPUT, {value});
}
// The arguments are bare VARIANT copies that own nothing. A CComVariant written inside the braces
// of a call lives until that full expression ends, so its string is still valid during the call; a
// vector filled beforehand from temporaries would hold freed strings.
HRESULT Method(IDispatch* object, const OLECHAR* name, std::vector<VARIANT> args = {}, VARIANT* result = nullptr) {
  return Call(object, name, DISPATCH_METHOD, std::move(args), result);
}
// Enum constants convert to LONG at the parameter, so values built here share one variant type
// whichever enum they come from.
CComVariant Int(LONG value) {
  CComVariant v(value);
  return v;
}
// True becomes VARIANT_TRUE (-1), not 1. The difference matters, since a boolean property such as
// FaxCorrection takes 1 as false.
CComVariant Bool(bool value) { return CComVariant(value); }

// A setting's value in a collection, through a setting manager (the document's or the
// engine's), as a 32-bit integer.
LONG SettingOf(ISettingManager* manager, const char* name) {
  CComVariant value;
  EXPECT_EQ(manager->GetSettingValue(CComBSTR(tav::ToUtf16(name).c_str()), -1, &value), S_OK) << name;
  // A true VARIANT_BOOL is -1 and would stay -1 as an integer, so it is mapped to 1 by hand; the
  // tables below can then write 1 for a setting that is on, whether it is stored as a boolean or a
  // number.
  if (value.vt == VT_BOOL) return value.boolVal ? 1 : 0;
  EXPECT_EQ(value.ChangeType(VT_I4), S_OK) << name;
  return value.lVal;
}

// Counts the event and, through the comma operator, still answers S_OK. The sink is a local of the
// test that uses it, so that test has to Unadvise before the local goes out of scope.
struct ZoningSink final : DocumentEventsSink {
  STDMETHODIMP ZoningSettingsChanged(IDocument*, LONG) override { return ++fired, S_OK; }
  int fired = 0;
};

// Gives each test a fresh document, the setting managers of that document and of the engine for
// comparing the two collections, and a scratch folder for files. The three interface pointers are
// owned references, released in TearDown.
class DocumentSettingsTest : public DocumentsTest {
 protected:
  // A failed ASSERT leaves SetUp early and skips the test body, but TearDown still runs, so it may
  // find some of the pointers unset.
  void SetUp() override {
    DocumentsTest::SetUp();
    document = Add();
    ASSERT_TRUE(document);
    ASSERT_EQ(document->get_SettingManager(&manager), S_OK);
    ASSERT_EQ(engine->get_SettingManager(&engineManager), S_OK);
    // The process id keeps test processes that run side by side from writing into, or deleting,
    // each other's folder. Tests of one process reuse the name in turn.
    folder = g_folder / ("settings_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
  }
  // References go back in the reverse order of SetUp, and before the base class tears down what
  // they were obtained from. The error_code overload keeps a failed removal from throwing or
  // failing the test.
  void TearDown() override {
    if (engineManager) engineManager->Release();
    if (manager) manager->Release();
    if (document) document->Release();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    DocumentsTest::TearDown();
  }
  // Starts from VARIANT_FALSE, so a getter that writes nothing reads as unmodified; the comparison
  // accepts VARIANT_TRUE alone as a set mark.
  bool Modified() {
    VARIANT_BOOL modified = VARIANT_FALSE;
    EXPECT_EQ(document->get_Modified(&modified), S_OK);
    return modified == VARIANT_TRUE;
  }
  std::u16string File(const char* name) { return tav::ToUtf16((folder / name).string()); }
  // Null until SetUp succeeds in filling them; TearDown relies on this to know what there is to
  // release.
  IDocument* document = nullptr;
  ISettingManager* manager = nullptr;
  ISettingManager* engineManager = nullptr;
  std::filesystem::path folder;
};

// Each row puts a property by name, reads it back the same way, then looks at the setting behind
// it in both collections. The document's must hold the stored number, and the engine's must be
// what it was before the put.
TEST_F(DocumentSettingsTest, EachPropertyIsASettingOfTheDocumentsOwnCollection) {
  struct Row {
    const OLECHAR* property;
    CComVariant value;
    const char* setting;
    LONG stored;
  };
  // The last column is the number the setting itself holds, written out instead of derived from
  // the property's constant, so the mapping is pinned too: RE_AUTO has to arrive as 4, DSK_SET as
  // 2. A symbol is checked by its character code. The rows share one document, so a later row
  // starts from what the earlier ones set.
  const Row rows[] = {
      {u"Conversion", Int(CNV_GRAY), "Kernel.Imf.ConvMode", 4},
      {u"Brightness", Int(70), "Kernel.Imf.Brightness", 70},
      {u"BrightnessThreshold", Int(200), "Kernel.Imf.Threshold", 200},
      {u"Binarization", Int(CNV_SET), "Kernel.Imf.Binarization", 1},
      {u"Inversion", Int(INV_AUTO), "Kernel.Imf.Invert", 2},
      {u"ResEnhancement", Int(RE_AUTO), "Kernel.Imf.ResEnhancement", 4},
      {u"FaxCorrection", Bool(true), "Kernel.Imf.FaxCorrection", 1},
      {u"DownSample", Bool(true), "Kernel.Imf.Downsample", 1},
      {u"Rotation", Int(ROT_LEFT_FLIPPED), "Kernel.Imf.Rotation", 132},
      {u"DespeckleMode", Bool(true), "Kernel.Imf.Despeckle", 1},
      {u"Deskew", Int(DSK_SET), "Kernel.Imf.Deskew", 2},
      {u"Slope", Int(-35), "Kernel.Imf.Slope", -35},
      {u"DecompMethod", Int(DCM_LEGACY), "Kernel.Decomp.Method", 2},
      {u"NongriddedTableDetect", Bool(true), "Kernel.Decomp.NongriddedTables", 1},
      {u"MORFax", Bool(true), "Kernel.OcrMgr.MorFaxed", 1},
      {u"DefaultFillingMethod", Int(FM_OCRB), "Kernel.OcrMgr.FillingMethod", 9},
      {u"Filter", Int(FILTER_NUMBERS), "Kernel.Chr.Filter", 33},
      {u"HNRStyle", Int(HNR_FREE), "Kernel.OcrMgr.Hnr.Style", 2},
      {u"HNRBoxHeight", Int(240), "Kernel.OcrMgr.Hnr.BoxHeight", 240},
      {u"HNRBoxWidth", Int(120), "Kernel.OcrMgr.Hnr.BoxWidth", 120},
      {u"HNRBoxSpace", Int(12), "Kernel.OcrMgr.Hnr.BoxSpace", 12},
      {u"HNRSpaceIncluded", Bool(true), "Kernel.OcrMgr.Hnr.SpaceIncluded", 1},
      {u"TradeOff", Int(TO_FAST), "Kernel.OcrMgr.Tradeoff", 2},
      {u"OMRFill", Bool(true), "Kernel.OcrMgr.Omr.Fill", 1},
      {u"OMRFrame", Int(FRAME_YES), "Kernel.OcrMgr.Omr.Frame", 2},
      {u"OMRSensitivity", Int(SENSE_LOWEST), "Kernel.OcrMgr.Omr.Sensitivity", 3},
      {u"Check", Bool(true), "Kernel.Spell.Enabled", 1},
      {u"Correction", Bool(true), "Kernel.Spell.Correction", 1},
      {u"SpellLanguage", Int(LANG_GER), "Kernel.Spell.Language", LANG_GER},
      {u"DefaultRecognitionModule", Int(RM_OMR), "Kernel.OcrMgr.DefaultRM", 5},
      {u"MissingSymbol", CComVariant(u"#"), "Kernel.Chr.MissingSymbol", '#'},
      {u"RejectionSymbol", CComVariant(u"?"), "Kernel.Chr.RejectionSymbol", '?'},
      {u"LookForHeaderFooter", Bool(false), "Formatter.df.mode", 0},
      {u"LookForHyperlinks", Bool(false), "Formatter.pf.crossrefFind", 0},
      {u"KeepOriginalImage", Bool(false), "Kernel.OcrMgr.Images.KeepOriginalImage", 0},
      {u"RetainColors", Int(RC_AUTO), "Kernel.OcrMgr.RetainColor", 2},
      {u"KeepOCRImage", Bool(true), "Kernel.OcrMgr.Images.KeepOcrImage", 1},
      {u"ZoningFlags", Int(0x20103), "Kernel.Decomp.PageDescription", 0x20103},
      {u"LegalPleading", Bool(true), "Kernel.Decomp.LegalPleading", 1},
      {u"SingleLanguageDetection", Bool(true), "Kernel.Languages.SingleDetection", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(tav::ToUtf8(row.property));
    const char* setting = row.setting;
    // Taken before the put, so the check needs no knowledge of the engine's defaults and still
    // notices a write that reaches the engine.
    const LONG engineBefore = SettingOf(engineManager, setting);
    // Cleared for each row; otherwise the mark left by the previous row would satisfy the check
    // after the put.
    ASSERT_EQ(document->ClearModified(), S_OK);
    ASSERT_EQ(Put(document, row.property, row.value), S_OK);
    EXPECT_TRUE(Modified());
    CComVariant read;
    ASSERT_EQ(Get(document, row.property, read), S_OK);
    CComVariant expected = row.value;
    // Comparing variants compares their types as well, and a getter may answer in another type
    // than the one that was put. The expected value is converted to the type read, so only the
    // value decides.
    if (read.vt != expected.vt) {
      EXPECT_EQ(expected.ChangeType(read.vt), S_OK);
    }
    EXPECT_EQ(read, expected);
    EXPECT_EQ(SettingOf(manager, setting), row.stored);
    EXPECT_EQ(SettingOf(engineManager, setting), engineBefore);
  }
  // The two texts.
  for (const OLECHAR* property : {u"LanguagePlus", u"FilterPlus"}) {
    // These have no numeric form for the table. The euro sign lies outside Latin-1, so a path that
    // narrowed the text to that set would lose it.
    ASSERT_EQ(Put(document, property, CComVariant(u"äöü€")), S_OK);
    CComVariant read;
    ASSERT_EQ(Get(document, property, read), S_OK);
    EXPECT_EQ(std::u16string(read.bstrVal), u"äöü€");
  }
}

TEST_F(DocumentSettingsTest, ValuesOutsideAnOptionsRangeAreRefusedAndChangeNothing) {
  struct Row {
    const OLECHAR* property;
    CComVariant value;
  };
  // The values lie beyond either end of an option's range: Brightness 101 is too high,
  // BrightnessThreshold -1 too low. Enumerated options are held to their members in the same way,
  // so TradeOff refuses 3.
  const Row rows[] = {{u"Conversion", Int(5)},       {u"Brightness", Int(101)},    {u"BrightnessThreshold", Int(-1)},
                      {u"Rotation", Int(5)},         {u"Deskew", Int(-1)},         {u"OMRFrame", Int(3)},
                      {u"OMRSensitivity", Int(4)},   {u"HNRBoxHeight", Int(-2)},   {u"SpellLanguage", Int(125)},
                      {u"DefaultFillingMethod", Int(17)}, {u"TradeOff", Int(3)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(tav::ToUtf8(row.property));
    // Reading before and after avoids assuming a default: whatever the option held has to survive
    // the refused put.
    CComVariant before, after;
    ASSERT_EQ(Get(document, row.property, before), S_OK);
    // Starting from a clear mark is what gives the final check its meaning: a refused put must not
    // mark the document as modified either.
    ASSERT_EQ(document->ClearModified(), S_OK);
    EXPECT_EQ(Put(document, row.property, row.value), E_INVALIDARG);
    ASSERT_EQ(Get(document, row.property, after), S_OK);
    EXPECT_EQ(after, before);
    EXPECT_FALSE(Modified());
  }
}

TEST_F(DocumentSettingsTest, BooleansTextsAndSymbolsFollowTheirConventions) {
  // Only VARIANT_TRUE is true.
  ASSERT_EQ(document->put_FaxCorrection(1), S_OK);
  // Seeded with the opposite of the expected answer, so a getter that wrote nothing would fail the
  // check.
  VARIANT_BOOL flag = VARIANT_TRUE;
  ASSERT_EQ(document->get_FaxCorrection(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);

  // COM usually treats a null BSTR as an empty string, but this property tells them apart: null is
  // refused, while an empty text is a value like any other.
  EXPECT_EQ(document->put_LanguagePlus(nullptr), E_INVALIDARG);
  EXPECT_EQ(document->put_LanguagePlus(CComBSTR(u"")), S_OK);

  // A symbol is one character; anything else is refused without error information.
  for (const OLECHAR* bad : {u"", u"ab"}) {
    // The error object belongs to the thread and outlives the call that set it. Emptying it first
    // means that S_FALSE below, which says there is none, speaks for this put alone.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(document->put_MissingSymbol(CComBSTR(bad)), E_INVALIDARG);
    IErrorInfo* info = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
    if (info) info->Release();
  }
  EXPECT_EQ(document->put_RejectionSymbol(nullptr), E_INVALIDARG);
  // After the refused puts the symbol is still "^", so neither the empty text nor the
  // two-character one got through in part. The BSTR returned is the caller's to free.
  BSTR symbol = nullptr;
  ASSERT_EQ(document->get_MissingSymbol(&symbol), S_OK);
  EXPECT_EQ(std::u16string(symbol), u"^");
  SysFreeString(symbol);
}

// The box options behave as fields of one record, and so do the mark options. Several fields are
// put in turn and the earlier ones read back, which catches a setter that writes a fresh record
// instead of changing one field of the present one.
TEST_F(DocumentSettingsTest, RecordPropertiesChangeOneFieldAndKeepTheOthers) {
  ASSERT_EQ(document->put_HNRBoxWidth(300), S_OK);
  ASSERT_EQ(document->put_HNRSpaceIncluded(VARIANT_TRUE), S_OK);
  // Put last on purpose: a setter that rebuilt the record would lose the width of 300 and the flag
  // put just before.
  ASSERT_EQ(document->put_HNRBoxHeight(500), S_OK);
  // The spacing was not put here and is expected to be 0, so it starts at -1 to show that the
  // getter really wrote it.
  LONG width = 0, space = -1;
  VARIANT_BOOL included = VARIANT_FALSE;
  EXPECT_EQ(document->get_HNRBoxWidth(&width), S_OK);
  EXPECT_EQ(document->get_HNRBoxSpace(&space), S_OK);
  EXPECT_EQ(document->get_HNRSpaceIncluded(&included), S_OK);
  EXPECT_EQ(width, 300);
  EXPECT_EQ(space, 0);
  EXPECT_EQ(included, VARIANT_TRUE);

  ASSERT_EQ(document->put_OMRFill(VARIANT_TRUE), S_OK);
  ASSERT_EQ(document->put_OMRSensitivity(SENSE_LOW), S_OK);
  // The frame plays the part the box height has above: it comes last, and the fill and sensitivity
  // put earlier must outlast it.
  ASSERT_EQ(document->put_OMRFrame(FRAME_NO), S_OK);
  VARIANT_BOOL fill = VARIANT_FALSE;
  OMR_SENSE sense = SENSE_NORMAL;
  EXPECT_EQ(document->get_OMRFill(&fill), S_OK);
  EXPECT_EQ(document->get_OMRSensitivity(&sense), S_OK);
  EXPECT_EQ(fill, VARIANT_TRUE);
  EXPECT_EQ(sense, SENSE_LOW);
}

// The parts are bit ranges of the one ZoningFlags number. The running event count shows which puts
// count as a change, so the order of the steps matters: each expected count and flag value builds
// on the steps before it.
TEST_F(DocumentSettingsTest, ZoningPartsLegalPleadingAndTheirEvent) {
  ZoningSink sink;
  DWORD cookie = 0;
  {
    IConnectionPointContainer* container = Query<IConnectionPointContainer>(document, IID_IConnectionPointContainer);
    IConnectionPoint* point = nullptr;
    ASSERT_EQ(container->FindConnectionPoint(IID_IDocumentEvents, &point), S_OK);
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    // The connection lasts beyond these two references; only the cookie is needed later, and the
    // end of the test looks the connection point up again to disconnect.
    point->Release();
    container->Release();
  }
  // The column part owns the low eight bits, so 0x1FF is cut to 0xFF and the ninth bit does not
  // spill into the table's part. The put succeeds all the same and raises one event.
  ASSERT_EQ(document->put_AutoZoning_Column(0x1FF), S_OK);
  LONG flags = 0;
  ASSERT_EQ(document->get_ZoningFlags(&flags), S_OK);
  EXPECT_EQ(flags, 0xFF);
  ASSERT_EQ(document->put_AutoZoning_Table(4), S_OK);  // outside the table's bits: nothing to change
  EXPECT_EQ(sink.fired, 1);
  // The form part is a single flag, 0x1000000, added to the columns already there: 0xFF becomes
  // 0x10000FF.
  ASSERT_EQ(document->put_AutoZoning_Form(VARIANT_TRUE), S_OK);
  ASSERT_EQ(document->get_ZoningFlags(&flags), S_OK);
  EXPECT_EQ(flags, 0x10000FF);
  EXPECT_EQ(sink.fired, 2);

  ASSERT_EQ(document->ClearModified(), S_OK);
  ASSERT_EQ(document->put_ZoningFlags(flags), S_OK);  // unchanged, legal pleading off
  EXPECT_EQ(sink.fired, 2);
  EXPECT_FALSE(Modified());

  // Turning legal pleading on replaces the parts with its own set, column 4, table 0x400 and
  // graphics 0x40000, which together make 0x40404. Three parts change, but the sink hears a single
  // event.
  ASSERT_EQ(document->put_LegalPleading(VARIANT_TRUE), S_OK);
  EXPECT_EQ(sink.fired, 3);
  EXPECT_TRUE(Modified());
  LONG column = 0, table = 0, graphics = 0;
  document->get_AutoZoning_Column(&column);
  document->get_AutoZoning_Table(&table);
  document->get_AutoZoning_Graphics(&graphics);
  EXPECT_EQ(column, 4);
  EXPECT_EQ(table, 0x400);
  EXPECT_EQ(graphics, 0x40000);
  ASSERT_EQ(document->put_LegalPleading(VARIANT_TRUE), S_OK);  // nothing to do
  EXPECT_EQ(sink.fired, 3);
  ASSERT_EQ(document->put_ZoningFlags(0x40404), S_OK);  // unchanged, but legal pleading on
  EXPECT_EQ(sink.fired, 4);
  // This raises an event only because the flags put just before left legal pleading on. Turning it
  // off does not bring back the earlier 0x10000FF: the flags stay at 0x40404.
  ASSERT_EQ(document->put_LegalPleading(VARIANT_FALSE), S_OK);
  EXPECT_EQ(sink.fired, 5);
  ASSERT_EQ(document->get_ZoningFlags(&flags), S_OK);
  EXPECT_EQ(flags, 0x40404);
  ASSERT_EQ(document->put_LegalPleading(VARIANT_FALSE), S_OK);  // off already
  EXPECT_EQ(sink.fired, 5);

  // Legal pleading is the document's: another document and the engine keep theirs.
  IDocument* other = Add();
  VARIANT_BOOL pleading = VARIANT_TRUE;
  ASSERT_EQ(document->put_LegalPleading(VARIANT_TRUE), S_OK);
  ASSERT_EQ(other->get_LegalPleading(&pleading), S_OK);
  EXPECT_EQ(pleading, VARIANT_FALSE);
  EXPECT_EQ(SettingOf(engineManager, "Kernel.Decomp.LegalPleading"), 0);
  other->Release();
  IConnectionPointContainer* container = Query<IConnectionPointContainer>(document, IID_IConnectionPointContainer);
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(container->FindConnectionPoint(IID_IDocumentEvents, &point), S_OK);
  // The sink is about to go out of scope, so the document must let go of it first.
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  point->Release();
  container->Release();
}

TEST_F(DocumentSettingsTest, FormatterOptionsChangeOnlyTheirBit) {
  // 0x13 is binary 10011, with the header and footer bit (4) clear and others set. Turning the
  // option on has to give 0x17, keeping the bits that the property does not own.
  CComVariant mode(LONG{0x13});
  ASSERT_EQ(manager->SetSettingValue(CComBSTR(u"Formatter.df.mode"), -1, mode), S_OK);
  ASSERT_EQ(document->put_LookForHeaderFooter(VARIANT_TRUE), S_OK);
  EXPECT_EQ(SettingOf(manager, "Formatter.df.mode"), 0x17);
  ASSERT_EQ(document->put_LookForHyperlinks(VARIANT_TRUE), S_OK);
  VARIANT_BOOL links = VARIANT_FALSE, headers = VARIANT_FALSE;
  ASSERT_EQ(document->get_LookForHyperlinks(&links), S_OK);
  ASSERT_EQ(document->get_LookForHeaderFooter(&headers), S_OK);
  EXPECT_EQ(links, VARIANT_TRUE);
  EXPECT_EQ(headers, VARIANT_TRUE);
  // Hyperlinks are kept in a setting of their own, Formatter.pf.crossrefFind, so putting them must
  // leave this number at 0x17.
  EXPECT_EQ(SettingOf(manager, "Formatter.df.mode"), 0x17);
}

TEST_F(DocumentSettingsTest, TheThreadCountIsSharedByEveryDocument) {
  IDocument* other = Add();
  // Put through one document and read through the other. The negative count is accepted and comes
  // back as it was given.
  ASSERT_EQ(document->put_OCRThreadCount(-3), S_OK);
  LONG count = 0;
  ASSERT_EQ(other->get_OCRThreadCount(&count), S_OK);
  EXPECT_EQ(count, -3);
  // The count is not the document's own and does not go away with it, so the -3 is replaced before
  // the test ends.
  ASSERT_EQ(document->put_OCRThreadCount(0), S_OK);
  other->Release();
}

TEST_F(DocumentSettingsTest, SetDefaultsTakesTheEnginesValuesAndTheSettingManagerFollows) {
  ASSERT_EQ(document->put_BrightnessThreshold(17), S_OK);
  ASSERT_EQ(document->put_LookForHyperlinks(VARIANT_FALSE), S_OK);
  // Both puts marked the document; clearing here means the mark checked at the end can come only
  // from SetDefaults.
  ASSERT_EQ(document->ClearModified(), S_OK);
  ASSERT_EQ(Method(document, u"SetDefaults"), S_OK);
  LONG threshold = 0;
  ASSERT_EQ(document->get_BrightnessThreshold(&threshold), S_OK);
  // Compared with the engine's present value rather than a fixed number, since that is where the
  // defaults come from.
  EXPECT_EQ(threshold, SettingOf(engineManager, "Kernel.Imf.Threshold"));
  // This manager was fetched in SetUp, before the reset, so a client that already holds one has to
  // see the document's new values through it.
  EXPECT_EQ(SettingOf(manager, "Kernel.Imf.Threshold"), threshold);
  VARIANT_BOOL links = VARIANT_FALSE;
  EXPECT_EQ(document->get_LookForHyperlinks(&links), S_OK);  // through the setting manager
  EXPECT_EQ(links, VARIANT_TRUE);
  EXPECT_TRUE(Modified());
}

TEST_F(DocumentSettingsTest, SavedSettingsLoadIntoAnotherDocument) {
  ASSERT_EQ(document->put_Brightness(33), S_OK);
  ASSERT_EQ(document->put_TradeOff(TO_ACCURATE), S_OK);
  ASSERT_EQ(document->put_Rotation(ROT_DOWN), S_OK);
  // Set through the manager by its full name, to show that a file carries such a setting along
  // with those put as properties.
  ASSERT_EQ(manager->SetSettingValue(CComBSTR(u"Tavrelix.Document.ZoneTemplate"), -1, CComVariant(u"zones.tzt")), S_OK);
  const std::u16string file = File("document.tss");
  // Saving settings to a file is no change to the document: the mark is cleared first and has to
  // stay clear. Loading them, further down, does set it.
  ASSERT_EQ(document->ClearModified(), S_OK);
  ASSERT_EQ(Method(document, u"SaveSettings", {CComVariant(file.c_str())}), S_OK);
  EXPECT_FALSE(Modified());

  IDocument* other = Add();
  ASSERT_EQ(Method(other, u"LoadSettings", {CComVariant(file.c_str())}), S_OK);
  LONG brightness = 0;
  IMG_ROTATE rotation = ROT_AUTO;
  other->get_Brightness(&brightness);
  other->get_Rotation(&rotation);
  EXPECT_EQ(brightness, 33);
  EXPECT_EQ(rotation, ROT_DOWN);
  ISettingManager* otherManager = nullptr;
  ASSERT_EQ(other->get_SettingManager(&otherManager), S_OK);
  CComVariant zones;
  ASSERT_EQ(otherManager->GetSettingValue(CComBSTR(u"Tavrelix.Document.ZoneTemplate"), -1, &zones), S_OK);
  EXPECT_EQ(std::u16string(zones.bstrVal), u"zones.tzt");
  VARIANT_BOOL modified = VARIANT_FALSE;
  other->get_Modified(&modified);
  EXPECT_EQ(modified, VARIANT_TRUE);

  // The failures are kept apart: an empty name is E_INVALIDARG, a null one E_POINTER, and a file
  // that cannot be opened returns the engine's own status code instead of a general COM error.
  EXPECT_EQ(other->LoadSettings(CComBSTR(u"")), E_INVALIDARG);
  EXPECT_EQ(other->LoadSettings(nullptr), E_POINTER);
  EXPECT_EQ(other->SaveSettings(CComBSTR(u"")), E_INVALIDARG);
  EXPECT_EQ(other->LoadSettings(CComBSTR(File("missing.tss").c_str())), quenbase::STS_FILEOPEN_ERR);
  otherManager->Release();
  other->Release();
}

// The document's manager and its clones answer their document, late-bound too.
TEST_F(DocumentSettingsTest, TheManagerAndItsClonesAnswerTheirDocument) {
  IDocument* answered = nullptr;
  ASSERT_EQ(manager->get_Document(&answered), S_OK);
  EXPECT_EQ(answered, document);
  answered->Release();
  ISettingManager* clone = nullptr;
  ASSERT_EQ(manager->Clone(&clone), S_OK);
  CComVariant late;
  ASSERT_EQ(Get(clone, u"Document", late), S_OK);
  ASSERT_EQ(late.vt, VT_DISPATCH);
  IDocument* lateDocument = nullptr;
  // The variant carries an IDispatch pointer, which need not equal the object's IDocument pointer.
  // Asking for IDocument makes both sides of the comparison the same interface.
  ASSERT_EQ(late.pdispVal->QueryInterface(IID_IDocument, reinterpret_cast<void**>(&lateDocument)), S_OK);
  EXPECT_EQ(lateDocument, document);
  lateDocument->Release();
  clone->Release();
  EXPECT_EQ(manager->get_Document(nullptr), E_POINTER);
  late.Clear();
  // The engine's manager has no document to answer with, and says so with an error instead of a
  // null object.
  EXPECT_EQ(Get(engineManager, u"Document", late), E_NOINTERFACE);
}

// Values at their defaults travel as well: the target of a setting file, and a document
// that opens a document file, end with the saver's values, not their own.
TEST_F(DocumentSettingsTest, DefaultValuesReplaceTheTargetsOwnOnLoadAndOpen) {
  const struct {
    const OLECHAR* property;
    CComVariant changed;
  } rows[] = {
      {u"Brightness", Int(80)},           {u"TradeOff", Int(TO_FAST)},
      {u"DecompMethod", Int(DCM_LEGACY)}, {u"LookForHeaderFooter", Bool(false)},
      {u"MissingSymbol", CComVariant(u"#")}, {u"LanguagePlus", CComVariant(u"xyz")},
      {u"KeepOriginalImage", Bool(false)},
  };
  ASSERT_EQ(document->put_Brightness(50), S_OK);  // explicitly at its default, the others untouched
  const std::u16string file = File("defaults.tss");
  ASSERT_EQ(Method(document, u"SaveSettings", {CComVariant(file.c_str())}), S_OK);
  const CComVariant documentFile(File("defaults.tdf").c_str());
  ASSERT_EQ(Method(document, u"Save", {documentFile}), S_OK);

  // An ASSERT leaves only the lambda it stands in, not the test, and needs that lambda to return
  // void; the same holds for the next one.
  const auto Change = [&](IDispatch* target) {
    for (const auto& row : rows) ASSERT_EQ(Put(target, row.property, row.changed), S_OK) << tav::ToUtf8(row.property);
  };
  // The saver is read live, so the expected values are whatever it holds and no default is written
  // down here.
  const auto ExpectSaversValues = [&](IDispatch* target) {
    for (const auto& row : rows) {
      CComVariant mine, theirs;
      ASSERT_EQ(Get(document, row.property, mine), S_OK);
      ASSERT_EQ(Get(target, row.property, theirs), S_OK);
      EXPECT_EQ(theirs, mine) << tav::ToUtf8(row.property);
    }
  };
  IDocument* loaded = Add();
  // Without this step the test would prove nothing: a new document already holds the defaults, so
  // a file that left them out would go unnoticed.
  Change(loaded);
  ASSERT_EQ(Method(loaded, u"LoadSettings", {CComVariant(file.c_str())}), S_OK);
  ExpectSaversValues(loaded);
  IDocument* opened = Add();
  Change(opened);
  ASSERT_EQ(Method(opened, u"Open", {documentFile}), S_OK);
  ExpectSaversValues(opened);
  opened->Release();
  loaded->Release();
}

// Control characters in a text setting come back from a setting file and from a document
// file; a document whose stored settings are damaged opens with an error, not silently with
// the settings it had.
TEST_F(DocumentSettingsTest, ControlCharactersInTextsSurviveFilesAndDamagedSettingsAreReported) {
  const CComBSTR name(u"Tavrelix.Document.ZoneTemplate");
  // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
  // and the b would have become part of it.
  const std::u16string awkward = u"a\x01" u"b\x1F\x7F\tc\r\nd";
  ASSERT_EQ(manager->SetSettingValue(name, -1, CComVariant(awkward.c_str())), S_OK);
  ASSERT_EQ(document->put_Brightness(33), S_OK);
  // A value that is not a string gives an empty text, so the comparison fails cleanly instead of
  // reading a pointer that is not there. The text is copied out before the variant frees it.
  auto textOf = [&](IDocument* of) {
    ISettingManager* settings = nullptr;
    EXPECT_EQ(of->get_SettingManager(&settings), S_OK);
    CComVariant value;
    EXPECT_EQ(settings->GetSettingValue(name, -1, &value), S_OK);
    settings->Release();
    return value.vt == VT_BSTR ? std::u16string(value.bstrVal) : std::u16string();
  };
  const std::u16string settingFile = File("awkward.tss"), documentFile = File("awkward.tdf");
  ASSERT_EQ(document->SaveSettings(CComBSTR(settingFile.c_str())), S_OK);
  ASSERT_EQ(document->Save(CComVariant(documentFile.c_str())), S_OK);

  IDocument* loaded = Add();
  EXPECT_EQ(loaded->LoadSettings(CComBSTR(settingFile.c_str())), S_OK);
  EXPECT_EQ(textOf(loaded), awkward);
  loaded->Release();
  IDocument* opened = Add();
  ASSERT_EQ(opened->Open(CComBSTR(documentFile.c_str())), S_OK);
  EXPECT_EQ(textOf(opened), awkward);
  LONG brightness = 0;
  opened->get_Brightness(&brightness);
  EXPECT_EQ(brightness, 33);
  opened->Release();

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(tav::ToUtf8(documentFile).c_str(), &db), SQLITE_OK);
  // A document file is an SQLite database with the settings in one of its records. The replacement
  // closes neither its bracket nor its quote, so it cannot be read as settings, and the cast
  // stores it as a blob.
  ASSERT_EQ(sqlite3_exec(db, "UPDATE clientdata SET data = CAST('[Tavrelix\n\"unclosed' AS BLOB) "
                             "WHERE key = 'TAVRGD' AND name = 'ENGINE'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // An UPDATE that matches no row still succeeds. The count proves that the record was found;
  // otherwise the file would be undamaged and the next check would mean nothing.
  EXPECT_EQ(sqlite3_changes(db), 1);
  sqlite3_close(db);
  IDocument* damaged = Add();
  const HRESULT hr = damaged->Open(CComBSTR(documentFile.c_str()));
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  damaged->get_Brightness(&brightness);
  // The variable still holds 33 from the earlier read, so this passes only if the getter writes a
  // different value: the saved brightness must not have reached the document.
  EXPECT_NE(brightness, 33);
  damaged->Release();
}

// Stored training data and user dictionary selected in one document: a setting file of it
// selects the other document's items of those names; a document without them keeps the
// paths as files.
TEST_F(DocumentSettingsTest, LoadedSettingsSelectTheDocumentsOwnStoredItems) {
  const std::filesystem::path item = folder / "item.bin";
  std::filesystem::remove(item);
  { std::ofstream(item, std::ios::binary) << "stored item"; }
  const CComVariant itemFile(tav::ToUtf16(item.string()).c_str());
  const CComVariant training(LONG{CD_TRAINING}), dictionary(LONG{CD_USERDICT});
  // Puts the same small file into a document twice, once as training data and once as a user
  // dictionary, under the names given.
  const auto Store = [&](IDispatch* client, const OLECHAR* words, const OLECHAR* dict) {
    ASSERT_EQ(Method(client, u"CDImport", {training, CComVariant(words), itemFile}), S_OK);
    ASSERT_EQ(Method(client, u"CDImport", {dictionary, CComVariant(dict), itemFile}), S_OK);
  };
  Store(document, u"Words", u"Dict");
  ASSERT_EQ(Method(document, u"SetTrainingData", {CComVariant(u"Words"), Bool(true)}), S_OK);
  ASSERT_EQ(Method(document, u"SetUserDictionary", {CComVariant(u"Dict"), Bool(true), CComVariant(u"Names")}), S_OK);
  const std::u16string file = File("selections.tss");
  ASSERT_EQ(Method(document, u"SaveSettings", {CComVariant(file.c_str())}), S_OK);
  CComBSTR savedName, savedPath;
  // The path behind the saver's stored training item. The document without such an item is
  // expected to end up with exactly this path.
  ASSERT_EQ(document->CDNameEx(CD_TRAINING, 0, &savedName, &savedPath), S_OK);

  IDocument* other = Add();
  // The names differ from the saver's in case only. They must still match, and the selection then
  // reports this document's own spelling.
  Store(other, u"words", u"DICT");
  ASSERT_EQ(Method(other, u"LoadSettings", {CComVariant(file.c_str())}), S_OK);
  EXPECT_EQ(Selected(other, u"GetTrainingData"), std::make_pair(std::u16string(u"words"), true));
  EXPECT_EQ(Selected(other, u"GetUserDictionary"), std::make_pair(std::u16string(u"DICT"), true));
  ISettingManager* otherManager = nullptr;
  ASSERT_EQ(other->get_SettingManager(&otherManager), S_OK);
  const struct {
    LONG kind;
    const OLECHAR* setting;
  } selections[] = {{CD_TRAINING, u"Kernel.OcrMgr.TrainingFile"}, {CD_USERDICT, u"Kernel.Spell.UserDictionary"}};
  // The selected name alone would not show which item is in use. The settings must hold the paths
  // of this document's own items, not the saver's paths that came with the file.
  for (const auto& selection : selections) {
    CComBSTR name, path;
    ASSERT_EQ(other->CDNameEx(static_cast<CD_TYPE>(selection.kind), 0, &name, &path), S_OK);
    CComVariant value;
    ASSERT_EQ(otherManager->GetSettingValue(CComBSTR(selection.setting), -1, &value), S_OK);
    EXPECT_EQ(std::u16string(value.bstrVal), std::u16string(path.m_str)) << tav::ToUtf8(selection.setting);
  }
  CComVariant section;
  ASSERT_EQ(otherManager->GetSettingValue(CComBSTR(u"Kernel.Spell.UserDictionarySection"), -1, &section), S_OK);
  EXPECT_EQ(std::u16string(section.bstrVal), u"Names");
  otherManager->Release();
  other->Release();

  IDocument* bare = Add();
  ASSERT_EQ(Method(bare, u"LoadSettings", {CComVariant(file.c_str())}), S_OK);
  // With no stored item to match, the path itself becomes the selection, and false in the pair
  // tells a file from a stored item.
  EXPECT_EQ(Selected(bare, u"GetTrainingData"), std::make_pair(std::u16string(savedPath.m_str), false));
  bare->Release();
}

TEST_F(DocumentSettingsTest, DropoutWeightsAndThumbnailParameters) {
  ASSERT_EQ(document->ClearModified(), S_OK);
  ASSERT_EQ(document->SetDropoutColorWeights(30, 59, 11), S_OK);
  LONG red = 0, green = 0, blue = 0;
  ASSERT_EQ(document->GetDropoutColorWeights(&red, &green, &blue), S_OK);
  EXPECT_EQ(std::vector<LONG>({red, green, blue}), std::vector<LONG>({30, 59, 11}));
  // The weights are kept without marking the document as modified, unlike the options put as
  // properties.
  EXPECT_FALSE(Modified());
  EXPECT_EQ(document->SetDropoutColorWeights(-1, 0, 0), E_INVALIDARG);
  // One missing output is enough to refuse the call, even the middle one of three.
  EXPECT_EQ(document->GetDropoutColorWeights(&red, nullptr, &blue), E_POINTER);

  IImageInfo* info = nullptr;
  OLE_COLOR color = 0;
  ASSERT_EQ(document->GetThumbnailImgInfo(&info, &color), S_OK);
  LONG width = 0;
  info->get_Width(&width);
  EXPECT_EQ(width, 100);
  EXPECT_EQ(color, 0xFFFFFFu);
  // A set description reads back; an output already holding an object is refused.
  ASSERT_EQ(info->put_Width(64), S_OK);
  ASSERT_EQ(document->SetThumbnailImgInfo(info, 0x123456), S_OK);
  EXPECT_EQ(document->GetThumbnailImgInfo(&info, &color), E_POINTER);
  info->Release();
  // Release leaves the pointer as it was, so it has to be nulled by hand; otherwise the next call
  // would be refused as the one above was.
  info = nullptr;
  ASSERT_EQ(document->GetThumbnailImgInfo(&info, &color), S_OK);
  info->get_Width(&width);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(color, 0x123456u);
  info->Release();
}

TEST_F(DocumentSettingsTest, DocumentPropertiesAreTheHubDocumentsTexts) {
  ASSERT_EQ(document->ClearModified(), S_OK);
  ASSERT_EQ(document->SetDocumentProperty(DOCUMENT_PROPERTY_COMMENTS, CComBSTR(u"notes")), S_OK);
  EXPECT_TRUE(Modified());
  CComVariant value;
  ASSERT_EQ(Method(document, u"GetDocumentProperty", {Int(DOCUMENT_PROPERTY_COMMENTS)}, &value), S_OK);
  EXPECT_EQ(std::u16string(value.bstrVal), u"notes");
  BSTR text = nullptr;
  // None of these numbers is a known property, and reading and writing refuse them alike. The
  // failed reads hand out no string, so there is nothing to free.
  for (LONG bad : {3, 65, -1}) {
    EXPECT_EQ(document->GetDocumentProperty(static_cast<DOCUMENT_PROPERTY>(bad), &text), E_INVALIDARG);
    EXPECT_EQ(document->SetDocumentProperty(static_cast<DOCUMENT_PROPERTY>(bad), nullptr), E_INVALIDARG);
  }
  // Here the property is valid and only the output is missing, which is a different error from an
  // unknown property.
  EXPECT_EQ(document->GetDocumentProperty(DOCUMENT_PROPERTY_TITLE, nullptr), E_POINTER);
}

}  // namespace
