/*
 * Holds the fixed table that ties each step kind to its class identifier, name and default
 * parameters, and builds new parameter bags from it. Lookups go by kind, which is a direct index,
 * or by class identifier, which is a search; both hand out entries of the one static table.
 * NewParams then walks an entry's defaults and turns each text value into a typed parameter. The
 * icon colours are a second array indexed by kind, so the enum, the table and the colours have to
 * stay in the same order.
 */
#include "StepClasses.h"

#include <algorithm>
#include <iterator>

#include "../CVVar.h"
#include "../CVVector.h"
#include "../Params.h"

namespace duskmere::workflow {
namespace {

using tav::MakeGuid;

// The entries must stand in the order of the StepKind numbers, because Of finds them by position
// and does not compare the kind field. An entry inserted in the middle without renumbering the
// enum would give every later kind its neighbour's class and defaults.
const std::vector<StepClass>& Table() {
  // The input link's and the load step's keys, also those of the camera load.
  const std::vector<StepDefault> kLoad = {
      {"silPPATH", 'w', ""}, {"silUSER", 'w', ""}, {"silPWD", 'w', ""},
      {"sliPrPath", 'w', ""}, {"sliPrInput", 'b', "0"}, {"sliShDlg", 'b', "0"}, {"sliNewPgI", 'i', "-1"},
      {"sliNewPgP", 'i', "0"}, {"sliPREVIEW", 'b', "0"}, {"sliADVANCED", 'b', "0"}, {"sliTYPE", 'i', "0"},
      {"sliConvsType", 'i', "0"}, {"sliDDeskew", 'b', "0"}, {"sliDespckle", 'b', "0"},
      {"sliDespckleDithering", 'b', "0"}, {"sliDSample", 'b', "0"}, {"sliDblPg", 'b', "0"}, {"sliPgRot", 'i', "0"},
      {"sliPDFAsImg", 'b', "0"}, {"sliIgnPDFTags", 'b', "0"}, {"sliPDFPwd", 'w', ""}, {"sliLang", 'v', ""},
      {"sliLegalPleading", 'b', "0"}, {"sliDDigitalCamera", 'b', "0"}, {"sliSingleSelect", 'b', "0"},
      {"sliSelPages", 'b', "0"}, {"sliREMOVEPUNCHHOLES", 'b', "0"}, {"sliREMOVEBLANKPAGES", 'b', "0"},
      {"sliBLANKPAGESENSITIVITY", 'i', "0"}, {"sliAUTOCROP", 'b', "0"}, {"sliREMOVEBORDER", 'b', "0"}};
  // Built on the first call and unchanged afterwards, so references and pointers to its entries
  // stay valid between calls. The image load and the camera load each get their own copy of the
  // same default list.
  static const std::vector<StepClass> table = {
      {StepKind::LoadImage, MakeGuid("221A7B32-9C16-4AE0-8A4F-6539B853D52C"), "LoadImage",
       kLoad},
      {StepKind::OpenDocument, MakeGuid("DE104246-2137-467E-A88B-AFCD636460A0"), "LoadVelmoraDocument",
       {{"sloPromptForInput", 'b', "0"}, {"sloPromptPath", 'w', ""}, {"sloRecover", 'b', "0"}}},
      {StepKind::ScanImage, MakeGuid("A0D767F1-9E96-443E-A4F0-15A071C2A172"), "ScanImage",
       {{"sscUseEngScans", 'b', "1"}, {"sscSCNAME", 'w', ""}, {"sscINI", 'w', ""}, {"sscSRC", 'i', "0"},
        {"sscMODE", 'i', "0"}, {"sscPGSIZE", 'i', "0"}, {"sscORIENT", 'i', "0"}, {"sscRESBIN", 'i', "0"},
        {"sscRESGRY", 'i', "0"}, {"sscRESCLR", 'i', "0"}, {"sscBRTBIN", 'i', "-1"}, {"sscBRTGRY", 'i', "-1"},
        {"sscBRTCLR", 'i', "-1"}, {"sscBRTBINAUTO", 'b', "0"}, {"sscBRTGRYAUTO", 'b', "0"},
        {"sscBRTCLRAUTO", 'b', "0"}, {"sscCONGRY", 'i', "-1"}, {"sscCONCLR", 'i', "-1"}, {"sscDUPLEX", 'b', "0"},
        {"sscAUTOSC", 'b', "0"}, {"sscAUTOSCT", 'i', "0"}, {"sscDS", 'b', "0"}, {"sscDP", 'b', "0"},
        {"sscPGROT", 'i', "0"}, {"sscPRPG", 'b', "0"}, {"sccNewPgI", 'i', "-1"}, {"sscNEWPGP", 'i', "0"},
        {"sscUIENA", 'b', "0"}, {"sscDESK", 'b', "0"}, {"sscDESP", 'b', "0"}, {"sscDespckleDithering", 'b', "0"},
        {"sscLEGALP", 'b', "0"}, {"sscDIGITALCAMERA", 'b', "0"}, {"sscSelPages", 'b', "0"},
        {"sscREMPUNCH", 'b', "0"}, {"sscREMBLANKPAGES", 'b', "0"}, {"sscBLANKPAGESENS", 'i', "0"},
        {"sscAUTOCROP", 'b', "0"}, {"sscREMOVEBORDER", 'b', "0"}}},
      {StepKind::ExportDocument, MakeGuid("47AE6BF1-79C2-44F4-8F67-737337BCD141"), "SavePages",
       {{"sxpUseEngConvs", 'b', "1"}, {"sxpConvName", 'w', ""}, {"sxpFileOpt", 'i', "0"}, {"sxpFmtLev", 'i', "0"},
        {"sxpPgRng", 'i', "0"}, {"sxpFNameIn", 'w', ""}, {"sxpFNameOut", 'w', ""}, {"sxpHPrDest", 'b', "0"},
        {"sxpPrPath", 'w', ""}, {"sxpHSaveLaunch", 'b', "0"}, {"sxpHTStamp", 'b', "0"}, {"sxpTStampType", 'i', "0"},
        {"sxpTStamp", 'w', ""}, {"sxpFOLDERNOTES", 'b', "0"}, {"sxpKXLAUNCH", 'b', "0"}, {"sxpPROWR", 'b', "0"},
        {"sxpPRAPP", 'b', "0"}, {"sxpPRCON", 'b', "0"}, {"sxpPRPAS", 'b', "0"}, {"sxpSSON", 'b', "0"},
        {"sxpBarSep", 'b', "0"}, {"sxpIncBar", 'b', "0"}, {"sxpBarText", 'w', ""}, {"sxpGenerateOutput", 'b', "1"},
        {"sxpPostBarSep", 'b', "0"}, {"sxpBarCoord", 'i', "-1"},
        {"solUSER", 'w', ""}, {"solPWD", 'w', ""}, {"solURI", 'w', ""}, {"solPRPATH", 'w', ""}}},
      {StepKind::ZoneImage, MakeGuid("77BC6B3E-D129-4175-BD0A-F044648680F8"), "ZoneImage",
       {{"atmZoneTemplateFile", 'w', ""}, {"atmManualZone", 'b', "0"}, {"atmTryAsForm", 'b', "0"},
        {"atmFallBackOnFail", 'b', "0"}, {"atmSkipZonelessPage", 'b', "0"}, {"atmPopBkgndZones", 'b', "0"}}},
      {StepKind::Recognize, MakeGuid("DF660695-81F7-467E-8EA5-5384DF5A0C59"), "RecognizeImage",
       {{"srcALang", 'b', "0"}, {"srcLang", 'v', ""}, {"srcADLang", 'b', "0"}, {"srcUDict", 'w', ""},
        {"srcPDict", 'w', ""}, {"srcRejCh", 'w', ""}, {"srcAddCh", 'w', ""}, {"srcPgLay", 'i', "-1"},
        {"srcCLOut", 'w', ""}, {"srcPColG", 'b', "0"}, {"srcPColT", 'b', "0"}, {"srcLHdFt", 'b', "1"},
        {"srcLHypL", 'b', "1"}, {"srcFtNam", 'v', ""}, {"srcOptSp", 'b', "0"}, {"srcReRec", 'b', "0"},
        {"srcPDFFonts", 'b', "0"}, {"srcFullPageZone", 'b', "0"}, {"srcBars", 'v', ""}}},
      {StepKind::SaveDocument, MakeGuid("27A369BB-140B-472D-A421-78AAC3C9CD74"), "SaveVelmoraDocument",
       {{"ssoPromptForInput", 'b', "0"}, {"ssoPromptPath", 'w', ""}, {"ssoFileName", 'w', ""},
        {"ssoAddTimeStampFolder", 'b', "0"}, {"ssoTimeStampFolder", 'w', ""}, {"ssoExtendedFormat", 'b', "0"},
        {"ssoSaveToSource", 'b', "0"}}},
      {StepKind::ProofRead, MakeGuid("1E72F0DB-6536-4466-955E-7CB162B8A77A"), "ProofReadPage",
       {{"sprAutoPR", 'b', "1"}, {"sprPrMode", 'i', "0"}, {"sprMarkNDictW", 'b', "0"}, {"sprUseWMnd", 'b', "0"},
        {"sprTrFile", 'w', ""}}},
      {StepKind::Preprocess, MakeGuid("FBC367BD-4F73-4691-B2EC-20FE34C26715"), "EnhanceImage",
       {{"sipMANUAL", 'b', "0"}, {"sipFILENAME", 'w', ""}, {"sipINITDIR", 'w', ""}, {"sliPgRot", 'i', "0"},
        {"sliDDeskew", 'b', "0"}, {"sliDespckle", 'b', "0"}}},
      {StepKind::DocToDoc, MakeGuid("AF28C9B0-1E9A-4B44-A76F-7753EAC8EFA9"), "DocToDoc",
       {{"sddPrInput", 'b', "0"}, {"sddPrInputPath", 'w', ""}, {"sddPrOutput", 'b', "0"}, {"sddPrOutputPath", 'w', ""}}},
      {StepKind::QuickConvert, MakeGuid("B77F8A61-33B0-4309-B2E5-57CA7D27B7B9"), "QuickConvert",
       {{"sqcFILENAME", 'w', ""}, {"sqcOWRPR", 'b', "0"}, {"sxpConvName", 'w', ""}}},
      {StepKind::LoadCameraImage, MakeGuid("FA99C662-B08C-4888-AD57-9DB07141370D"), "LoadCameraImage", kLoad},
      {StepKind::MarkText, MakeGuid("70AFC496-7D25-4B02-80A6-3B213AD13E34"), "MarkText",
       {{"stmRedactDocument", 'b', "0"}, {"stmRedactText", 'b', "0"}, {"stmRedactList", 'w', ""},
        {"stmStrikeoutList", 'w', ""}, {"stmHighlightList", 'w', ""}, {"stmMatchCase", 'b', "0"},
        {"stmWholeWord", 'b', "1"}, {"stmBookmarkPage", 'b', "0"}}},
      {StepKind::FormDataExtraction, MakeGuid("CEC57644-0BC9-4AB0-B7AE-869488C8AA5D"), "FormDataExtraction",
       {{"sfdeTempName", 'w', ""}, {"sfdeTempPages", 'i', "0"}}},
  };
  return table;
}

// Turns one table row into a parameter of the type its letter names. The value is kept as text in
// the table and converted here, so a row's text must suit its letter.
HRESULT AddDefault(DM::IParams* params, const StepDefault& d) {
  std::string value = d.value;
  switch (d.type) {
    case 'i':
      // The text must begin with a number, since std::stol throws on anything else; "-1" gives -1,
      // which StepOptions reads as "not set" for keys such as "srcPgLay" and "sscBRTBIN".
      return params->AddParam(d.key, static_cast<LONG>(std::stol(value)));
    case 'b':
      // Only the exact text "0" gives false; "1" gives true, and so would an empty text.
      return params->AddParam(d.key, value != "0");
    // The row's value text is not used for this type. The key is still added, holding a vector
    // without items, so the bag has an entry of the array type from the start; StepOptions treats
    // such an empty array as no choice made.
    case 'v': {  // an empty array
      DM::IP<DM::ICVVar> array = MakeObject<CVVar>();
      DM::IP<DM::ICVVector> items = MakeObject<CVVector>();
      HRESULT hr = array && items ? array->SetAsVector(items, 0) : E_OUTOFMEMORY;
      return SUCCEEDED(hr) ? params->AddValue(d.key, array.get(), 0) : hr;
    }
    // Type 'w' comes here, as would a letter without a case of its own: the UTF-8 text of the
    // table is added as UTF-16.
    default:
      return params->AddParam(d.key, tav::ToUtf16(value).c_str());
  }
}

}  // namespace

// Kinds count from 1 and the table from 0: Recognize is 6 and takes entry 5. There is no range
// check, so a number that did not come from the enum must be checked before it is cast and passed
// in.
const StepClass& StepClasses::Of(StepKind kind) { return Table()[static_cast<size_t>(kind) - 1]; }

const StepClass* StepClasses::Find(REFCLSID clsid) {
  const auto& table = Table();
  // A linear search is enough for a table this short. The result points into the static table, so
  // the caller must not free it.
  auto it = std::find_if(table.begin(), table.end(), [&](const StepClass& c) { return c.clsid == clsid; });
  return it == table.end() ? nullptr : &*it;
}

// Replaces whatever params held with a new bag. When a default cannot be added, the function
// returns at once and params keeps the partly filled bag, so callers should use it only on
// success.
HRESULT StepClasses::NewParams(const StepClass& step, DM::IP<DM::IParams>& params) {
  params = MakeObject<Params>();
  if (!params) return E_OUTOFMEMORY;
  for (const StepDefault& d : step.defaults) {
    HRESULT hr = AddDefault(params.get(), d);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

DWORD StepClasses::IconColour(StepKind kind) {
  // In the order of the StepKind numbers, as the table is: LoadImage (1) takes the first colour
  // and FormDataExtraction (14) the last.
  static const DWORD kColours[] = {0x2F6FB8, 0x8A5A2B, 0x4F8F3A, 0x7A4FA0, 0xC07A1E, 0xB83A2F, 0x1F7F7F,
                                   0xB8408A, 0x5C6B1F, 0x3A3F8F, 0xA0A020, 0x2F9FD8, 0xD0502F, 0x606060};
  // Stops the build when a kind is added at the end without a colour. It compares the count alone,
  // so a changed order goes unnoticed.
  static_assert(std::size(kColours) == static_cast<size_t>(StepKind::FormDataExtraction));
  return kColours[static_cast<size_t>(kind) - 1];
}

// These classes have no entry in the step table, so Find returns null for them and a reader of
// descriptions has to ask here as well.
bool StepClasses::IsObjectClass(REFCLSID clsid) {
  return clsid == DM::CLSID_FilePages || clsid == DM::CLSID_DMWFFilePage || clsid == DM::CLSID_DMWFDocPage ||
         clsid == DM::CLSID_FileName || clsid == DM::CLSID_DocFilePages;
}

}  // namespace duskmere::workflow
