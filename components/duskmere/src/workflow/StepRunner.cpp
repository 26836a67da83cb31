#include "StepRunner.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "../DocumentFile.h"
#include "../Page.h"
#include "../ZoneReading.h"
#include "../ZoneTemplate.h"
#include "../converters/ConverterOutput.h"
#include "ExportView.h"
#include "ParallelReading.h"
#include "Quenbase.h"
#include "QuenbaseRecognition.h"
#include "WFEvents.h"
#include "WFProcessor.h"

namespace duskmere::workflow {
namespace {

// New-page positions: after the last page, before the first, at an index.
constexpr LONG kAfterLast = 0;
constexpr LONG kBeforeFirst = 3;
constexpr LONG kAtIndex = 4;

}  // namespace

StepRunner::StepRunner(WFProcessor& processor, WFDescription& description)
    : m_processor(processor), m_description(description) {}

bool StepRunner::BoolParam(WFStep& step, const char* name, bool fallback) {
  bool value = fallback;
  return SUCCEEDED(step.Params()->GetBool(name, &value)) ? value : fallback;
}

LONG StepRunner::InsertPosition(WFStep& step, const char* mode, const char* index) {
  const LONG where = LongParam(step, mode, kAfterLast);
  return where == kBeforeFirst ? 0 : where == kAtIndex ? LongParam(step, index, -1) : -1;
}

LONG StepRunner::LongParam(WFStep& step, const char* name, LONG fallback) {
  LONG value = fallback;
  return SUCCEEDED(step.Params()->GetParam(name, &value)) ? value : fallback;
}

std::u16string StepRunner::TextParam(DM::IParams* params, const char* name) {
  BSTR text = nullptr;
  std::u16string result;
  if (SUCCEEDED(params->GetParam(name, &text)) && text) result = text;
  SysFreeString(text);
  return result;
}

HRESULT StepRunner::Run() {
  m_description.GetDocument(&m_document);
  if (m_document) {
    m_document->GetSessionId(&m_session);
  }
  for (const auto& held : m_description.Objects()) {
    auto* object = static_cast<WFObject*>(held.get());
    DM::IP<DM::IDMWFPageInput> input;
    input = object->Component();
    LONG count = 0;
    if (!input || FAILED(input->GetPageCount(&count))) continue;
    for (LONG i = 0; i < count; ++i) {
      DM::IP<DM::IDMPage> page;
      if (SUCCEEDED(input->GetPage(i, &page))) m_pages.push_back(page);
    }
  }
  if (m_session) kSetSID(m_session);
  auto steps = m_description.Steps();
  m_stepCount = static_cast<LONG>(steps.size());
  HRESULT hr = S_OK;
  for (LONG i = 0; SUCCEEDED(hr) && !m_stopped && i < m_stepCount; ++i) {
    m_stepIndex = i;
    hr = RunStep(i, *static_cast<WFStep*>(steps[static_cast<size_t>(i)].get()));
  }
  auto progress = WFEvents::Make("WFProc", "WFProg");
  progress.Set("percent", static_cast<LONG>(100));
  WFEvents::Raise(m_processor.Environment(), progress);
  return hr;
}

HRESULT StepRunner::RunStep(LONG index, WFStep& step) {
  auto change = [&](LONG state) {
    LONG old = step.SetState(state);
    auto event = WFEvents::Make("WFStepHost", "StepStateXChg");
    event.Set("StepIndex", index).Set("OldState", old).Set("NewState", state);
    WFEvents::Raise(m_processor.Environment(), event);
  };
  m_processor.Manager()->SetStepClass(index, step.Class().clsid);
  change(DM::DM_STS_ACTIVE);
  StepProgress(0);
  HRESULT hr = S_OK;
  switch (step.Class().kind) {
    case StepKind::LoadImage: hr = LoadImages(step); break;
    case StepKind::ScanImage: hr = ScanImages(step); break;
    case StepKind::Recognize: hr = Recognize(step); break;
    case StepKind::Preprocess: hr = Preprocess(step); break;
    case StepKind::ZoneImage: hr = ZoneImage(step); break;
    case StepKind::ExportDocument: hr = Export(step); break;
    case StepKind::SaveDocument: hr = SaveDocument(step); break;
    case StepKind::OpenDocument: hr = OpenDocument(step); break;
    case StepKind::MarkText: hr = MarkText(step); break;
    case StepKind::ProofRead: hr = ProofRead(step); break;
    case StepKind::QuickConvert: hr = QuickConvert(step); break;
    case StepKind::FormDataExtraction: hr = ExtractFormData(step); break;
    case StepKind::DocToDoc: hr = DocToDoc(step); break;
    case StepKind::LoadCameraImage: hr = LoadImages(step); break;
  }
  if (SUCCEEDED(hr)) StepProgress(100);
  ReportStep(index, step, hr);
  change(m_stopped ? DM::DM_STS_CANCELLED : DM::DM_STS_DONE);
  return hr;
}

void StepRunner::StepProgress(LONG percent) {
  auto event = WFEvents::Make("WFStepHost", "WFS_Prog");
  event.Set("prog", percent).Set("StepIndex", m_stepIndex);
  WFEvents::Raise(m_processor.Environment(), event);
  auto total = WFEvents::Make("WFProc", "WFProg");
  total.Set("percent", m_stepCount ? (m_stepIndex * 100 + percent) / m_stepCount : 100);
  WFEvents::Raise(m_processor.Environment(), total);
}

bool StepRunner::PageDone(DM::IDMPage* page) {
  LONG id = -1;
  page->GetUniqueID(&id);
  m_processor.Manager()->SetPageStep(id, -1);
  auto event = WFEvents::Make("WFActHost", "WFA_OPE");
  event.Set("PageId", id).Set("StepIndex", m_stepIndex);
  WFEvents::Raise(m_processor.Environment(), event);
  if (!m_processor.Checkpoint()) m_stopped = true;
  return !m_stopped;
}

HRESULT StepRunner::LoadImages(WFStep& step) {
  if (!m_document) return kNoDocument;
  std::u16string password = TextParam(step.Params(), "sliPDFPwd");
  kRecSetPdfPasswordW(m_session, password.c_str());
  LONG position = InsertPosition(step, "sliNewPgP", "sliNewPgI");
  HRESULT hr = S_OK;
  for (const auto& held : m_description.Objects()) {
    auto* object = static_cast<WFObject*>(held.get());
    if (object->Class() != DM::CLSID_FilePages && object->Class() != DM::CLSID_DMWFFilePage) continue;
    LONG page = -1;
    if (object->Class() == DM::CLSID_DMWFFilePage && FAILED(object->Params()->GetParam("pindex", &page))) page = 0;
    const std::u16string file = TextParam(object->Params(), "fname");
    hr = LoadFile(step, file, page, position);
    if (FAILED(hr)) NoteFailedFile(file);
    if (FAILED(hr) || m_stopped) break;
  }
  kRecSetPdfPasswordW(m_session, nullptr);
  return hr;
}

HRESULT StepRunner::LoadFile(WFStep& step, const std::u16string& name, LONG onlyPage, LONG& position) {
  HIMGFILE file = nullptr;
  RECERR rc = kRecOpenImgFileW(name.c_str(), &file, quenbase::IMGF_READ, quenbase::FF_SIZE);
  if (rc < 0) return rc;
  int count = 0;
  rc = kRecGetImgFilePageCount(file, &count);
  DM::IP<DM::IDMPages> pages;
  HRESULT hr = rc < 0 ? rc : m_document->GetPages(&pages);
  if (SUCCEEDED(hr) && onlyPage >= count) hr = static_cast<HRESULT>(0x8004C604u);  // IMF_PAGE_ERR
  int first = onlyPage < 0 ? 0 : onlyPage, last = onlyPage < 0 ? count - 1 : onlyPage;
  for (int p = first; SUCCEEDED(hr) && p <= last; ++p) {
    const auto started = std::chrono::steady_clock::now();
    HIMG image = nullptr;
    rc = kRecLoadImg(m_session, file, &image, p);
    if (rc < 0) {
      hr = rc;
      break;
    }
    const auto loaded = std::chrono::steady_clock::now();
    hr = PreprocessImage(step, image);
    if (FAILED(hr)) {
      kRecFreeImg(image);
      break;
    }
    const auto preprocessed = std::chrono::steady_clock::now();
    DM::IP<DM::IDMPage> page;
    hr = pages->InsertImage(position, image, &page, nullptr);  // the hub owns the image now
    if (FAILED(hr)) break;
    if (Page* own = Page::From(page.get())) {
      own->SetOrigin(name, p);
      own->SetLoadTimes(loaded - started, preprocessed - loaded);
    }
    m_pages.push_back(page);
    if (position >= 0) ++position;
    StepProgress(count ? (p - first + 1) * 100 / (last - first + 1) : 100);
    if (!PageDone(page.get())) break;
  }
  kRecCloseImgFile(file);
  return hr;
}

// The pages to read, each prepared from its hub page (its user zones or its layout), up to
// the first that cannot be (its failure kept in hr).
void StepRunner::PrepareReadings(bool again, std::vector<PageReading>& readings,
                                 std::vector<ZoneReading::Request>& requests, HRESULT& hr) {
  for (size_t i = 0; SUCCEEDED(hr) && i < m_pages.size(); ++i) {
    DM::IDMPage* page = m_pages[i].get();
    LONG state = 0;
    page->GetState(&state);
    if ((state & DM::DM_PS_RECOGNIZED) && !again) continue;
    DM::IP<DM::IDMKernelPage> kernel;
    DM::HENGINEPAGE handle = nullptr;
    hr = page->GetKernelPage(&kernel);
    if (SUCCEEDED(hr) && kernel) hr = kernel->GetHPage(&handle);
    if (SUCCEEDED(hr) && !handle) hr = E_FAIL;  // a page without image
    Page* own = SUCCEEDED(hr) ? Page::From(page) : nullptr;
    if (SUCCEEDED(hr) && !own) hr = E_INVALIDARG;
    ZoneReading::Request request;
    if (SUCCEEDED(hr)) hr = ZoneReading::Prepare(own, m_session, handle, request);
    if (FAILED(hr)) break;
    readings.push_back({i, own});
    requests.push_back(std::move(request));
  }
}

// The pages are read by their user zones or their layout on up to the engine's recognition
// threads at once; each page's zones, letters and statistics go into its hub page (which the
// writers and the document file read) on this thread in page order, with the page's events
// and its page boundary, as when they are read one after another.
HRESULT StepRunner::Recognize(WFStep& step) {
  bool again = BoolParam(step, "srcReRec", false);
  HRESULT prepared = S_OK;
  std::vector<PageReading> readings;
  std::vector<ZoneReading::Request> requests;
  PrepareReadings(again, readings, requests, prepared);
  int threads = 1;
  kRecGetRecognitionThreads(&threads);
  std::optional<ParallelReading> parallel;
  if (threads > 1 && requests.size() > 1)
    parallel.emplace(m_session, requests, std::min(requests.size(), static_cast<size_t>(threads)));
  HRESULT hr = S_OK;
  for (size_t r = 0; SUCCEEDED(hr) && r < requests.size(); ++r) {
    DM::IDMPage* page = m_pages[readings[r].index].get();
    LONG id = -1;
    page->GetUniqueID(&id);
    m_processor.Manager()->SetPageStep(id, m_stepIndex);
    hr = parallel ? parallel->Wait(r) : ZoneReading::Read(m_session, requests[r]);
    if (SUCCEEDED(hr)) hr = ZoneReading::Take(readings[r].page, requests[r]);
    if (SUCCEEDED(hr)) {
      StepProgress(static_cast<LONG>((readings[r].index + 1) * 100 / m_pages.size()));
      PageDone(page);
      if (m_stopped) break;
    }
  }
  return FAILED(hr) || m_stopped ? hr : prepared;
}

// The page read by its user zones or its layout; the zones, letters and statistics go into
// the hub page, which the writers and the document file read.
HRESULT StepRunner::RecognizePage(DM::IDMPage* page) {
  LONG id = -1;
  page->GetUniqueID(&id);
  m_processor.Manager()->SetPageStep(id, m_stepIndex);
  DM::IP<DM::IDMKernelPage> kernel;
  DM::HENGINEPAGE handle = nullptr;
  HRESULT hr = page->GetKernelPage(&kernel);
  if (SUCCEEDED(hr) && kernel) hr = kernel->GetHPage(&handle);
  if (SUCCEEDED(hr) && !handle) hr = E_FAIL;  // a page without image
  if (SUCCEEDED(hr)) {
    Page* own = Page::From(page);
    hr = own ? ZoneReading::Recognize(own, m_session, handle) : E_INVALIDARG;
  }
  return hr;
}

HRESULT StepRunner::Export(WFStep& step) {
  HRESULT hr = S_OK;
  std::u16string fallback = TextParam(step.Params(), "sxpConvName");
  const LONG range = LongParam(step, "sxpPgRng", -1);
  for (const auto& held : m_description.Objects()) {
    auto* object = static_cast<WFObject*>(held.get());
    LONG output = 0, type = -1;
    if (object->Class() != DM::CLSID_FileName || FAILED(object->Params()->GetParam("output", &output)) || !output ||
        FAILED(object->Params()->GetParam("ftype", &type)) || type != 0)
      continue;
    std::u16string converter = TextParam(object->Params(), "convname");
    if (converter.empty()) converter = fallback;
    hr = WriteOutput(converter, TextParam(object->Params(), "fname"), range);
    if (FAILED(hr)) return hr;
  }
  return hr;
}

HRESULT StepRunner::WriteOutput(const std::u16string& converter, const std::u16string& file, LONG range) {
  ExportView view(converters::ReadsPageImages(tav::ToUtf8(converter)));
  HRESULT hr = S_OK;
  for (size_t i = 0; SUCCEEDED(hr) && i < m_pages.size(); ++i) hr = view.AddPage(m_session, m_pages[i].get());
  if (FAILED(hr)) return hr;
  converters::PageChoice choice;
  choice.range = range;
  writers::WriteResult written =
      converters::WritePages(tav::ToUtf8(converter), m_session, view.View(), choice, tav::ToUtf8(file));
  if (!written.Ok()) return written.code;
  for (const auto& page : m_pages)
    if (Page* own = Page::From(page.get())) {
      LONG old = own->ChangeBits(DM::DM_PS_EXPORTED, 0);
      own->RaiseStateChange(old, own->State());
    }
  return S_OK;
}

std::u16string StepRunner::DocumentFileName(bool output) {
  for (const auto& held : m_description.Objects()) {
    auto* object = static_cast<WFObject*>(held.get());
    LONG type = -1, isOutput = -1;
    if (object->Class() == DM::CLSID_FileName && SUCCEEDED(object->Params()->GetParam("ftype", &type)) && type == 1 &&
        SUCCEEDED(object->Params()->GetParam("output", &isOutput)) && (isOutput != 0) == output)
      return TextParam(object->Params(), "fname");
  }
  return {};
}

HRESULT StepRunner::SaveDocument(WFStep& step) {
  if (!m_document) return kNoDocument;
  std::u16string file = DocumentFileName(true);
  if (file.empty()) file = TextParam(step.Params(), "ssoFileName");
  if (file.empty()) return E_INVALIDARG;
  return DocumentFile::Save(m_document.get(), file);
}

// The opened file becomes a new hub document of a document manager of its own (in the run's
// environment and session); the hub reports it with "EndLoad", and the later steps work on it.
HRESULT StepRunner::OpenDocument(WFStep&) {
  std::u16string file = DocumentFileName(false);
  if (file.empty()) return E_INVALIDARG;
  DM::IP<DM::IDuskmere> environment = m_description.Environment();
  DM::IP<DM::IDMDLMManager> components;
  HRESULT hr = environment ? environment->GetDLMManager(&components) : E_UNEXPECTED;
  DM::IDMDocManager* raw = nullptr;
  if (SUCCEEDED(hr) && components)
    hr = components->CreateInstance(DM::CLSID_DMDocManager, DM::IID_IDMDocManager, reinterpret_cast<void**>(&raw));
  DM::IP<DM::IDMDocManager> manager(raw);
  if (raw) raw->Release();
  if (SUCCEEDED(hr) && !manager) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = manager->Init();
  OLECHAR temp[520] = {};
  if (SUCCEEDED(hr) && kRecGetTmpPathW(temp, 520) >= 0) manager->SetTempPath(temp);
  DM::IP<DM::IDMDocument> opened;
  if (SUCCEEDED(hr)) hr = DocumentFile::Open(manager.get(), environment, m_session, file, opened);
  if (FAILED(hr)) return hr;
  m_document = opened;
  m_pages.clear();
  DM::IP<DM::IDMPages> pages;
  LONG count = 0;
  if (SUCCEEDED(opened->GetPages(&pages)) && pages && SUCCEEDED(pages->Count(&count)))
    for (LONG i = 0; i < count; ++i) {
      DM::IP<DM::IDMPage> page;
      if (SUCCEEDED(pages->Item(i, &page))) m_pages.push_back(page);
    }
  m_description.SetDocument(opened);
  return S_OK;
}

HRESULT StepRunner::PreprocessImage(WFStep& step, void* image) {
  HIMG engineImage = static_cast<HIMG>(image);
  const LONG rotation = LongParam(step, "sliPgRot", quenbase::ROT_AUTO);
  RECERR rc = rotation == quenbase::ROT_AUTO ? quenbase::REC_OK : kRecRotateImg(m_session, engineImage, rotation);
  if (rc >= 0 && BoolParam(step, "sliDDeskew", false)) rc = kRecDeskewImg(m_session, engineImage, 0);
  if (rc >= 0 && BoolParam(step, "sliDespckle", false)) rc = kRecDespeckleImg(m_session, engineImage);
  if (rc >= 0) rc = CleanImage(step, engineImage, {"sliREMOVEPUNCHHOLES", "sliREMOVEBORDER", "sliAUTOCROP"});
  // A camera picture has its perspective and then its skew corrected.
  if (rc >= 0 && step.Class().kind == StepKind::LoadCameraImage) rc = kRec3DDeskewImg(m_session, engineImage);
  if (rc >= 0 && step.Class().kind == StepKind::LoadCameraImage) rc = kRecDeskewImg(m_session, engineImage, 0);
  return rc < 0 ? rc : S_OK;
}

RECERR StepRunner::CleanImage(WFStep& step, void* image, const CleanKeys& keys) {
  HIMG engineImage = static_cast<HIMG>(image);
  RECERR rc = quenbase::REC_OK;
  if (BoolParam(step, keys.punchHoles, false)) {
    RECT* holes = nullptr;
    int count = 0;
    rc = kRecDetectPunchHoles(m_session, engineImage, nullptr, 0, 0, 0, &holes, &count);
    if (rc >= 0 && count > 0) rc = kRecRemovePunchHoles(m_session, engineImage, holes, count);
    kRecFree(holes);
  }
  if (rc >= 0 && BoolParam(step, keys.border, false)) rc = kRecRemoveBorders(m_session, engineImage, 0);
  if (rc >= 0 && BoolParam(step, keys.crop, false)) rc = kRecAutoCropImg(m_session, engineImage, 0, 0, 0);
  return rc;
}

// With a preprocessing template ("sipFILENAME", a setting file) each page is preprocessed
// with the template's settings over the run's; without one the step rotates, deskews and
// despeckles each page as its parameters ask.
HRESULT StepRunner::Preprocess(WFStep& step) {
  const std::u16string templateFile = TextParam(step.Params(), "sipFILENAME");
  if (!templateFile.empty()) return PreprocessWithTemplate(templateFile);
  HRESULT hr = S_OK;
  for (size_t i = 0; SUCCEEDED(hr) && i < m_pages.size(); ++i) {
    DM::IDMPage* page = m_pages[i].get();
    DM::IP<DM::IDMKernelPage> kernel;
    DM::HENGINEPAGE handle = nullptr;
    hr = page->GetKernelPage(&kernel);
    if (SUCCEEDED(hr) && kernel) hr = kernel->GetHPage(&handle);
    if (SUCCEEDED(hr) && !handle) hr = E_FAIL;  // a page without image
    if (SUCCEEDED(hr)) hr = PreprocessImage(step, handle);
    if (SUCCEEDED(hr)) {
      if (Page* own = Page::From(page)) {
        LONG old = own->ChangeBits(DM::DM_PS_PREPROCESSED, 0);
        own->RaiseStateChange(old, own->State());
      }
      StepProgress(static_cast<LONG>((i + 1) * 100 / m_pages.size()));
      if (!PageDone(page)) break;
    }
  }
  return hr;
}

HRESULT StepRunner::PreprocessWithTemplate(const std::u16string& file) {
  const int settings = kRecCreateSettingsCollection(m_session);
  if (settings < 0) return E_OUTOFMEMORY;
  // A template that cannot be read or does not parse is applied to no page.
  RECERR rc = kRecSettingLoadW(settings, file.c_str());
  HRESULT hr = rc < 0 ? static_cast<HRESULT>(rc) : S_OK;
  for (size_t i = 0; SUCCEEDED(hr) && i < m_pages.size(); ++i) {
    Page* own = Page::From(m_pages[i].get());
    hr = own ? own->Preprocess(settings) : E_INVALIDARG;
    if (SUCCEEDED(hr)) {
      StepProgress(static_cast<LONG>((i + 1) * 100 / m_pages.size()));
      if (!PageDone(m_pages[i].get())) break;
    }
  }
  kRecDeleteSettingsCollection(settings);
  return hr;
}

// The zone template ("atmZoneTemplateFile", a zone file) replaces each page's user zones;
// with "atmTryAsForm" it is applied as a form template (scaled to the page) first. A page
// the template cannot be applied to fails the step, or with "atmFallBackOnFail" keeps its
// zones (and is then zoned automatically when read). "atmPopBkgndZones" fills each page's
// background zones by layout analysis first; "atmSkipZonelessPage" leaves the pages without
// user zones out of the later steps. Manual zoning ("atmManualZone") has no screen here:
// without a template the pages keep the zones they have.
HRESULT StepRunner::ZoneImage(WFStep& step) {
  const std::u16string file = TextParam(step.Params(), "atmZoneTemplateFile");
  if (file.empty() && !BoolParam(step, "atmManualZone", false)) return E_INVALIDARG;
  const bool asForm = BoolParam(step, "atmTryAsForm", false);
  const bool fallBack = BoolParam(step, "atmFallBackOnFail", false);
  const bool skipZoneless = BoolParam(step, "atmSkipZonelessPage", false);
  const bool background = BoolParam(step, "atmPopBkgndZones", false);
  std::vector<DM::IP<DM::IDMPage>> zoned;
  HRESULT hr = S_OK;
  size_t i = 0;
  for (; SUCCEEDED(hr) && i < m_pages.size(); ++i) {
    Page* own = Page::From(m_pages[i].get());
    if (!own) return E_INVALIDARG;
    m_processor.Manager()->SetPageStep(own->Id(), m_stepIndex);
    if (background) hr = own->LocateZones();
    if (SUCCEEDED(hr) && !file.empty()) {
      hr = asForm ? own->ApplyFormTemplate(file.c_str()) : E_FAIL;
      if (FAILED(hr) && (!asForm || fallBack)) hr = ZoneTemplate::Apply(*own, file);
      if (FAILED(hr) && fallBack) hr = S_OK;
    }
    if (FAILED(hr)) break;
    LONG zones = 0;
    DM::IP<DM::IDMZones> user;
    if (skipZoneless && SUCCEEDED(m_pages[i]->GetUserZones(&user)) && user) user->GetCount(&zones);
    if (!skipZoneless || zones > 0) zoned.push_back(m_pages[i]);
    StepProgress(static_cast<LONG>((i + 1) * 100 / m_pages.size()));
    if (!PageDone(m_pages[i].get())) break;
  }
  if (SUCCEEDED(hr) && skipZoneless) {
    for (++i; i < m_pages.size(); ++i) zoned.push_back(m_pages[i]);  // not reached after a stop
    m_pages = std::move(zoned);
  }
  return hr;
}

void StepRunner::NoteFailedFile(const std::u16string& file) {
  DM::IP<DM::IParams> metadata;
  if (SUCCEEDED(m_description.GetMetaData(&metadata)) && metadata) metadata->SetParam("errfile", file.c_str());
}

}  // namespace duskmere::workflow
