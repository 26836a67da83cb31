/*
 * Ties named workflow parameters to settings of the recognition engine and moves single values
 * between the two. Rows supplies the table, and a caller passes one of its rows with a session and
 * a variable to ReadSettingToParam or WriteParamToSetting. Both resolve the row's setting name to
 * a handle first, then let the row's type choose the engine call and the conversion. Engine codes
 * below zero count as failures and are passed on as the HRESULT.
 */
#include "WFParamSettingMap.h"

#include "Quenbase.h"

namespace {

// With all bits set, masking leaves a number unchanged, so a read takes any nonzero setting as
// true. On a write this value means that the flag owns the whole setting, not one bit of it.
constexpr LONG kAll = -1;
constexpr LONG kToParam = 0;
constexpr LONG kBoth = 2;

HRESULT Handle(const WFParamSettingRow& row, HSETTING& handle) {
  // The lookup is made with 0, not with the caller's session; the session matters only when the
  // value is read or set. A lookup that reports no error but leaves the handle null becomes
  // E_FAIL, so success guarantees a usable handle.
  RECERR rc = kRecSettingGetHandle(0, row.setting, &handle, nullptr);
  return rc < 0 ? rc : (handle ? S_OK : E_FAIL);
}

}  // namespace

const std::vector<WFParamSettingRow>& CWFParamSettingMap::Rows() {
  // Built once, on the first call, and shared by reference afterwards. A parameter name is no
  // unique key: "Tavrelix.Document.Insertpages" stands for both sliNewPgP and sscNEWPGP, and even
  // the pair of "Tavrelix.App.Convert.Launch" and sxpHSaveLaunch occurs twice with different
  // directions. Code that searches by name must expect several rows. The last column is the
  // direction, which neither transfer function tests.
  static const std::vector<WFParamSettingRow> rows = {
      {"Tavrelix.Document.Folder.LoadImage", "sliPrPath", VT_BSTR, kAll, kBoth},
      {"Tavrelix.App.LoadImage.Preview", "sliPREVIEW", VT_BOOL, kAll, kBoth},
      {"Tavrelix.App.LoadImage.Advanced", "sliADVANCED", VT_BOOL, kAll, kBoth},
      {"Tavrelix.App.LoadImage.Type", "sliTYPE", VT_I4, kAll, kBoth},
      {"Tavrelix.App.LoadImage.ConvsType", "sliConvsType", VT_I4, kAll, kBoth},
      {"Tavrelix.Document.ZoneTemplate", "atmZoneTemplateFile", VT_BSTR, kAll, kToParam},
      {"Tavrelix.Document.ManualPreprocess", "sipMANUAL", VT_BOOL, kAll, kToParam},
      {"Tavrelix.Document.PreprocessTemplate", "sipFILENAME", VT_BSTR, kAll, kToParam},
      {"Tavrelix.App.Folder.PreprocTemplate", "sipINITDIR", VT_BSTR, kAll, kBoth},
      {"Tavrelix.Document.Folder.DocOpen", "sloPromptPath", VT_BSTR, kAll, kBoth},
      {"Formatter.df.mode", "srcLHdFt", VT_BOOL, 0x4, kBoth},
      {"Formatter.pf.crossrefFind", "srcLHypL", VT_BOOL, kAll, kBoth},
      {"Tavrelix.Document.UsePDFFonts", "srcPDFFonts", VT_BOOL, kAll, kBoth},
      {"Tavrapi.SuggestAsianLanguage", "srcALang", VT_BOOL, kAll, kToParam},
      {"Tavrelix.Document.Folder.DocSave", "ssoPromptPath", VT_BSTR, kAll, kBoth},
      {"Tavrelix.App.DocSave.Extended", "ssoExtendedFormat", VT_BOOL, kAll, kBoth},
      {"Tavrelix.App.Convert.Converter", "sxpConvName", VT_BSTR, kAll, kBoth},
      {"Tavrelix.Document.Folder.ConvertResults", "sxpPrPath", VT_BSTR, kAll, kBoth},
      {"Tavrelix.App.Convert.Options", "sxpFileOpt", VT_I4, kAll, kBoth},
      {"Tavrelix.App.Convert.FormattingLvl", "sxpFmtLev", VT_I4, kAll, kBoth},
      {"Tavrelix.App.Convert.PageRange", "sxpPgRng", VT_I4, kAll, kBoth},
      {"Tavrelix.App.Convert.Launch", "sxpHSaveLaunch", VT_BOOL, kAll, kBoth},
      {"Tavrelix.App.Convert.KXLaunch", "sxpKXLAUNCH", VT_BOOL, kAll, kBoth},
      {"Tavrelix.App.ProofRead", "sprAutoPR", VT_BOOL, kAll, kBoth},
      {"Tavrelix.Document.Insertpages", "sliNewPgP", VT_I4, kAll, kBoth},
      {"Tavrelix.Document.SelManLoadedPages", "sliSelPages", VT_BOOL, kAll, kBoth},
      {"Tavrelix.Document.LookForFacingPages", "sliDblPg", VT_BOOL, kAll, kBoth},
      {"Tavrelix.Document.RemovePunchHoles", "sliREMOVEPUNCHHOLES", VT_BOOL, kAll, kToParam},
      {"Tavrelix.Document.AutoCrop", "sliAUTOCROP", VT_BOOL, kAll, kToParam},
      {"Tavrelix.Document.RemoveBorder", "sliREMOVEBORDER", VT_BOOL, kAll, kToParam},
      {"Tavrelix.Document.RemoveBlankPages", "sliREMOVEBLANKPAGES", VT_BOOL, kAll, kToParam},
      {"Tavrelix.Document.Insertpages", "sscNEWPGP", VT_I4, kAll, kBoth},
      {"Tavrelix.Document.SelManLoadedPages", "sscSelPages", VT_BOOL, kAll, kBoth},
      {"Tavrelix.Document.LookForFacingPages", "sscDP", VT_BOOL, kAll, kBoth},
      {"Tavrelix.Document.Scanner.AutoScan", "sscAUTOSC", VT_BOOL, kAll, kBoth},
      {"Tavrelix.Document.Scanner.AutoScanTime", "sscAUTOSCT", VT_I4, kAll, kBoth},
      {"Tavrelix.Document.Scanner.PromptForPages", "sscPRPG", VT_BOOL, kAll, kBoth},
      {"Tavrelix.Document.Scanner.DoubleSided", "sscDUPLEX", VT_BOOL, kAll, kBoth},
      {"Tavrelix.Document.RemovePunchHoles", "sscREMPUNCH", VT_BOOL, kAll, kToParam},
      {"Tavrelix.Document.AutoCrop", "sscAUTOCROP", VT_BOOL, kAll, kToParam},
      {"Tavrelix.Document.RemoveBorder", "sscREMOVEBORDER", VT_BOOL, kAll, kToParam},
      {"Tavrelix.Document.RemoveBlankPages", "sscREMBLANKPAGES", VT_BOOL, kAll, kToParam},
      {"Tavrelix.App.Convert.QName", "sqcFILENAME", VT_BSTR, kAll, kToParam},
      {"Tavrelix.App.Convert.Launch", "sxpHSaveLaunch", VT_BOOL, kAll, kToParam},
      {"Tavrelix.App.Convert.OverwritePrompt", "sqcOWRPR", VT_BOOL, kAll, kToParam},
  };
  return rows;
}

HRESULT CWFParamSettingMap::ReadSettingToParam(int session, const WFParamSettingRow& row, DM::ICVVar* value) {
  if (!value) return E_INVALIDARG;
  HSETTING handle = 0;
  HRESULT hr = Handle(row, handle);
  if (FAILED(hr)) return hr;
  if (row.type == VT_BSTR) {
    LPCWSTR text = nullptr;
    RECERR rc = kRecSettingGetUString(session, handle, &text);
    // A null text from the engine is stored as an empty string, so the parameter still gets a
    // string value.
    return rc < 0 ? rc : value->SetAsString(text ? text : u"");
  }
  if (row.type != VT_I4 && row.type != VT_BOOL) return E_INVALIDARG;
  int number = 0;
  RECERR rc = kRecSettingGetInt(session, handle, &number);
  if (rc < 0) return rc;
  // The mask applies to booleans only. For the row with mask 0x4, a setting of 5 reads as true (5
  // & 4 is 4) and a setting of 3 as false.
  return row.type == VT_I4 ? value->SetAsLong(number) : value->SetAsBool((number & row.mask) != 0);
}

HRESULT CWFParamSettingMap::WriteParamToSetting(int session, const WFParamSettingRow& row, DM::ICVVar* value) {
  if (!value) return E_INVALIDARG;
  HSETTING handle = 0;
  HRESULT hr = Handle(row, handle);
  if (FAILED(hr)) return hr;
  // Two results are tracked: hr for converting the variable, rc for the engine. Each set call
  // waits for a good hr, so a value that can't be converted leaves the setting as it was.
  RECERR rc = 0;
  if (row.type == VT_I4) {
    LONG number = 0;
    hr = value->GetAsLong(&number);
    if (SUCCEEDED(hr)) rc = kRecSettingSetInt(session, handle, number);
  } else if (row.type == VT_BSTR) {
    const OLECHAR* text = nullptr;
    hr = value->GetAsString(&text);
    if (SUCCEEDED(hr)) rc = kRecSettingSetUString(session, handle, text ? text : u"");
  } else if (row.type == VT_BOOL) {
    bool flag = false;
    hr = value->GetAsBool(&flag);
    int number = flag ? 1 : 0;
    // A flag that owns only some bits must keep its neighbours, so the current number is read
    // first. With mask 0x4 and a current value of 5, false writes 1; with a current value of 1,
    // true writes 5. Under kAll this step is skipped and plain 1 or 0 is written.
    if (SUCCEEDED(hr) && row.mask != kAll) {
      int current = 0;
      rc = kRecSettingGetInt(session, handle, &current);
      number = flag ? (current | row.mask) : (current & ~row.mask);
    }
    // The rc test covers the read above: had it failed, the number would rest on an assumed
    // current value of 0 and wipe the other bits.
    if (SUCCEEDED(hr) && rc >= 0) rc = kRecSettingSetInt(session, handle, number);
  } else {
    return E_INVALIDARG;
  }
  // A conversion error takes precedence over the engine's code, and engine codes above zero are
  // folded into S_OK.
  return FAILED(hr) ? hr : (rc < 0 ? rc : S_OK);
}
