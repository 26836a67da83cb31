#include "StepClasses.h"

#include <algorithm>
#include <iterator>

#include "../Params.h"

namespace duskmere::workflow {
namespace {

using tav::MakeGuid;

const std::vector<StepClass>& Table() {
  // The load step's keys, also those of the camera load.
  const std::vector<StepDefault> kLoad = {{"sliPrPath", 'w', ""}, {"sliPrInput", 'b', "0"}, {"sliShDlg", 'b', "0"}, {"sliNewPgI", 'i', "-1"},
        {"sliNewPgP", 'i', "0"}, {"sliPREVIEW", 'b', "0"}, {"sliADVANCED", 'b', "0"}, {"sliTYPE", 'i', "0"},
        {"sliConvsType", 'i', "0"}, {"sliDDeskew", 'b', "0"}, {"sliDespckle", 'b', "0"}, {"sliPgRot", 'i', "0"},
        {"sliPDFPwd", 'w', ""}, {"sliSelPages", 'b', "0"}, {"sliDblPg", 'b', "0"},
        {"sliREMOVEPUNCHHOLES", 'b', "0"}, {"sliREMOVEBLANKPAGES", 'b', "0"}, {"sliAUTOCROP", 'b', "0"},
        {"sliREMOVEBORDER", 'b', "0"}, {"silPPATH", 'w', ""}, {"silUSER", 'w', ""}, {"silPWD", 'w', ""}};
  static const std::vector<StepClass> table = {
      {StepKind::LoadImage, MakeGuid("221A7B32-9C16-4AE0-8A4F-6539B853D52C"), "LoadImage",
       kLoad},
      {StepKind::OpenDocument, MakeGuid("DE104246-2137-467E-A88B-AFCD636460A0"), "LoadVelmoraDocument",
       {{"sloPromptForInput", 'b', "0"}, {"sloPromptPath", 'w', ""}, {"sloRecover", 'b', "0"}}},
      {StepKind::ScanImage, MakeGuid("A0D767F1-9E96-443E-A4F0-15A071C2A172"), "ScanImage",
       {{"sscUseEngScans", 'b', "1"}, {"sscSCNAME", 'w', ""}, {"sscNEWPGP", 'i', "0"}, {"sccNewPgI", 'i', "-1"},
        {"sscSelPages", 'b', "0"}, {"sscDP", 'b', "0"}, {"sscAUTOSC", 'b', "0"}, {"sscAUTOSCT", 'i', "0"},
        {"sscPRPG", 'b', "0"}, {"sscDUPLEX", 'b', "0"}, {"sscREMPUNCH", 'b', "0"}, {"sscAUTOCROP", 'b', "0"},
        {"sscREMOVEBORDER", 'b', "0"}, {"sscREMBLANKPAGES", 'b', "0"}}},
      {StepKind::ExportDocument, MakeGuid("47AE6BF1-79C2-44F4-8F67-737337BCD141"), "SavePages",
       {{"sxpUseEngConvs", 'b', "1"}, {"sxpConvName", 'w', ""}, {"sxpFileOpt", 'i', "0"}, {"sxpFmtLev", 'i', "0"},
        {"sxpPgRng", 'i', "0"}, {"sxpPrPath", 'w', ""}, {"sxpHSaveLaunch", 'b', "0"}, {"sxpKXLAUNCH", 'b', "0"},
        {"solUSER", 'w', ""}, {"solPWD", 'w', ""}, {"solURI", 'w', ""}, {"solPRPATH", 'w', ""}}},
      {StepKind::ZoneImage, MakeGuid("77BC6B3E-D129-4175-BD0A-F044648680F8"), "ZoneImage",
       {{"atmZoneTemplateFile", 'w', ""}, {"atmManualZone", 'b', "0"}, {"atmTryAsForm", 'b', "0"},
        {"atmFallBackOnFail", 'b', "0"}, {"atmSkipZonelessPage", 'b', "0"}, {"atmPopBkgndZones", 'b', "0"}}},
      {StepKind::Recognize, MakeGuid("DF660695-81F7-467E-8EA5-5384DF5A0C59"), "RecognizeImage",
       {{"srcReRec", 'b', "0"}, {"srcLHdFt", 'b', "1"}, {"srcLHypL", 'b', "1"}, {"srcPDFFonts", 'b', "0"},
        {"srcALang", 'b', "0"}, {"srcFullPageZone", 'b', "0"}}},
      {StepKind::SaveDocument, MakeGuid("27A369BB-140B-472D-A421-78AAC3C9CD74"), "SaveVelmoraDocument",
       {{"ssoPromptForInput", 'b', "0"}, {"ssoPromptPath", 'w', ""}, {"ssoFileName", 'w', ""},
        {"ssoExtendedFormat", 'b', "0"}}},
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

HRESULT AddDefault(DM::IParams* params, const StepDefault& d) {
  std::string value = d.value;
  switch (d.type) {
    case 'i':
      return params->AddParam(d.key, static_cast<LONG>(std::stol(value)));
    case 'b':
      return params->AddParam(d.key, value != "0");
    default:
      return params->AddParam(d.key, tav::ToUtf16(value).c_str());
  }
}

}  // namespace

const StepClass& StepClasses::Of(StepKind kind) { return Table()[static_cast<size_t>(kind) - 1]; }

const StepClass* StepClasses::Find(REFCLSID clsid) {
  const auto& table = Table();
  auto it = std::find_if(table.begin(), table.end(), [&](const StepClass& c) { return c.clsid == clsid; });
  return it == table.end() ? nullptr : &*it;
}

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
  static const DWORD kColours[] = {0x2F6FB8, 0x8A5A2B, 0x4F8F3A, 0x7A4FA0, 0xC07A1E, 0xB83A2F, 0x1F7F7F,
                                   0xB8408A, 0x5C6B1F, 0x3A3F8F, 0xA0A020, 0x2F9FD8, 0xD0502F, 0x606060};
  static_assert(std::size(kColours) == static_cast<size_t>(StepKind::FormDataExtraction));
  return kColours[static_cast<size_t>(kind) - 1];
}

bool StepClasses::IsObjectClass(REFCLSID clsid) {
  return clsid == DM::CLSID_FilePages || clsid == DM::CLSID_DMWFFilePage || clsid == DM::CLSID_DMWFDocPage ||
         clsid == DM::CLSID_FileName || clsid == DM::CLSID_DocFilePages;
}

}  // namespace duskmere::workflow
