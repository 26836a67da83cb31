#include "StepRunner.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <utility>

#include <unistd.h>

#include "../DocumentFile.h"
#include "../Page.h"
#include "../ZoneReading.h"
#include "../ZoneTemplate.h"
#include "../converters/ConverterOutput.h"
#include "ExportView.h"
#include "ParallelReading.h"
#include "Quenbase.h"
#include "QuenbaseRecognition.h"
#include "StepOptions.h"
#include "WFEvents.h"
#include "WFProcessor.h"

namespace duskmere::workflow {
namespace {

// New-page positions: after the last page, before the first, at an index.
constexpr LONG kAfterLast = 0;
constexpr LONG kBeforeFirst = 3;
constexpr LONG kAtIndex = 4;

constexpr int kHeaderFooterDetection = 4;  // bit of the formatter's "df.mode"

// A formatter option of a session as a flag: a bit of "Formatter.df.mode" or the whole of
// another setting (mask 0).
bool FormatterFlag(int sid, const char* name, int mask) {
  HSETTING node = 0;
  int value = 0;
  if (kRecSettingGetHandle(0, name, &node, nullptr) != quenbase::REC_OK || kRecSettingGetInt(sid, node, &value) != quenbase::REC_OK)
    return false;
  return mask ? (value & mask) != 0 : value != 0;
}

void SetFormatterFlag(int sid, const char* name, int mask, bool on) {
  HSETTING node = 0;
  int value = 0;
  if (kRecSettingGetHandle(0, name, &node, nullptr) != quenbase::REC_OK || kRecSettingGetInt(sid, node, &value) != quenbase::REC_OK) return;
  if (mask) value = on ? value | mask : value & ~mask;
  else value = on ? 1 : 0;
  kRecSettingSetInt(sid, node, value);
}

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
  DM::IP<DM::IParams> metadata;
  if (SUCCEEDED(m_description.GetMetaData(&metadata)) && metadata) metadata->RemoveParam("errfile");  // the last run's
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
  const LONG mode = m_processor.Mode();
  const bool pageByPage = mode == 1 || mode == 3;
  auto stepAt = [&](LONG i) -> WFStep& { return *static_cast<WFStep*>(steps[static_cast<size_t>(i)].get()); };
  HRESULT hr = S_OK;
  for (LONG i = 0; SUCCEEDED(hr) && !m_stopped && i < m_stepCount; ++i) {
    m_stepIndex = i;
    LONG end = i;
    while (pageByPage && end < m_stepCount && IsPageStep(stepAt(end))) ++end;
    if (end - i < 2) {
      hr = RunStep(i, stepAt(i));
      continue;
    }
    hr = RunPagesThrough(i, end, steps);
    i = end - 1;
  }
  auto progress = WFEvents::Make("WFProc", "WFProg");
  progress.Set("percent", static_cast<LONG>(100));
  WFEvents::Raise(m_processor.Environment(), progress);
  return hr;
}

bool StepRunner::IsPageStep(const WFStep& step) {
  switch (step.Class().kind) {
    case StepKind::Preprocess:
    case StepKind::ZoneImage:
    case StepKind::Recognize:
    case StepKind::ProofRead:
    case StepKind::FormDataExtraction: return true;
    default: return false;
  }
}

void StepRunner::BeginStep(LONG index, WFStep& step) {
  m_processor.Manager()->SetStepClass(index, step.Class().clsid);
  LONG old = step.SetState(DM::DM_STS_ACTIVE);
  auto event = WFEvents::Make("WFStepHost", "StepStateXChg");
  event.Set("StepIndex", index).Set("OldState", old).Set("NewState", static_cast<LONG>(DM::DM_STS_ACTIVE));
  WFEvents::Raise(m_processor.Environment(), event);
}

void StepRunner::EndStep(LONG index, WFStep& step, HRESULT result) {
  ReportStep(index, step, result);
  const LONG state = m_stopped ? DM::DM_STS_CANCELLED : DM::DM_STS_DONE;
  LONG old = step.SetState(state);
  auto event = WFEvents::Make("WFStepHost", "StepStateXChg");
  event.Set("StepIndex", index).Set("OldState", old).Set("NewState", state);
  WFEvents::Raise(m_processor.Environment(), event);
}

HRESULT StepRunner::RunStep(LONG index, WFStep& step) {
  BeginStep(index, step);
  StepProgress(0);
  HRESULT hr = Work(step);
  if (SUCCEEDED(hr)) StepProgress(100);
  EndStep(index, step, hr);
  return hr;
}

HRESULT StepRunner::RunPagesThrough(LONG first, LONG end, const std::vector<DM::IP<DM::IDMWFStep>>& steps) {
  auto stepAt = [&](LONG i) -> WFStep& { return *static_cast<WFStep*>(steps[static_cast<size_t>(i)].get()); };
  for (LONG i = first; i < end; ++i) BeginStep(i, stepAt(i));
  std::vector<DM::IP<DM::IDMPage>> all = std::move(m_pages), kept;
  HRESULT hr = S_OK;
  LONG failed = -1;
  size_t next = 0;
  for (; next < all.size() && SUCCEEDED(hr) && !m_stopped; ++next) {
    m_pages = {all[next]};
    for (LONG i = first; i < end && !m_pages.empty() && SUCCEEDED(hr) && !m_stopped; ++i) {
      m_stepIndex = i;
      hr = Work(stepAt(i));
      if (FAILED(hr)) failed = i;
    }
    kept.insert(kept.end(), m_pages.begin(), m_pages.end());  // a page a step left out is gone
  }
  kept.insert(kept.end(), all.begin() + static_cast<std::ptrdiff_t>(next), all.end());  // after a stop or failure
  m_pages = std::move(kept);
  for (LONG i = first; i < end; ++i) EndStep(i, stepAt(i), i == failed ? hr : S_OK);
  m_stepIndex = end - 1;
  return hr;
}

HRESULT StepRunner::Work(WFStep& step) {
  switch (step.Class().kind) {
    case StepKind::LoadImage: return LoadImages(step);
    case StepKind::ScanImage: return ScanImages(step);
    case StepKind::Recognize: return Recognize(step);
    case StepKind::Preprocess: return Preprocess(step);
    case StepKind::ZoneImage: return ZoneImage(step);
    case StepKind::ExportDocument: return Export(step);
    case StepKind::SaveDocument: return SaveDocument(step);
    case StepKind::OpenDocument: return OpenDocument(step);
    case StepKind::MarkText: return MarkText(step);
    case StepKind::ProofRead: return ProofRead(step);
    case StepKind::QuickConvert: return QuickConvert(step);
    case StepKind::FormDataExtraction: return ExtractFormData(step);
    case StepKind::DocToDoc: return DocToDoc(step);
    case StepKind::LoadCameraImage: return LoadImages(step);
  }
  return E_UNEXPECTED;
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
  std::vector<std::pair<std::u16string, LONG>> files;  // name, page (-1 all)
  for (const auto& held : m_description.Objects()) {
    auto* object = static_cast<WFObject*>(held.get());
    if (object->Class() != DM::CLSID_FilePages && object->Class() != DM::CLSID_DMWFFilePage) continue;
    LONG page = -1;
    if (object->Class() == DM::CLSID_DMWFFilePage && FAILED(object->Params()->GetParam("pindex", &page))) page = 0;
    files.emplace_back(TextParam(object->Params(), "fname"), page);
  }
  // Without input files the input link's path is read: a file, or the files of a folder in
  // name order.
  const std::u16string linkPath = TextParam(step.Params(), "silPPATH");
  if (files.empty() && !linkPath.empty()) {
    std::error_code error;
    const std::filesystem::path path(tav::ToUtf8(linkPath));
    if (!std::filesystem::is_directory(path, error)) files.emplace_back(linkPath, -1);
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
      if (it->is_regular_file(error)) entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) files.emplace_back(tav::ToUtf16(entry.string()), -1);
  }
  HRESULT hr = S_OK;
  for (const auto& [file, page] : files) {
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
  // Downsampling is the session's loading option; the step's choice holds while it loads.
  int downsample = 0;
  const bool ownDownsample = BoolParam(step, kLoadKeys.downsample, false) &&
                             kRecGetImgDownsample(m_session, &downsample) >= 0 && !downsample &&
                             kRecSetImgDownsample(m_session, 1) >= 0;
  for (int p = first; SUCCEEDED(hr) && p <= last; ++p) {
    const auto started = std::chrono::steady_clock::now();
    HIMG image = nullptr;
    rc = kRecLoadImg(m_session, file, &image, p);
    if (rc < 0) {
      hr = rc;
      break;
    }
    const auto loaded = std::chrono::steady_clock::now();
    hr = PreprocessImage(step, image, kLoadKeys);
    if (FAILED(hr) || IsLeftOut(step, image, kLoadKeys)) {
      kRecFreeImg(image);
      if (FAILED(hr)) break;
      continue;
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
  if (ownDownsample) kRecSetImgDownsample(m_session, 0);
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
  HRESULT options = StepOptions::ApplyRecognition(m_session, step.Params());
  if (FAILED(options)) return options;
  // Header/footer and hyperlink marking become the session's formatter options, which the
  // writers of the export step read; a step without them keeps the session's.
  const struct {
    const char* param;
    const char* setting;
    int mask;
  } choices[] = {{"srcLHdFt", "Formatter.df.mode", kHeaderFooterDetection}, {"srcLHypL", "Formatter.pf.crossrefFind", 0}};
  for (const auto& choice : choices) {
    const bool current = FormatterFlag(m_session, choice.setting, choice.mask);
    const bool wanted = BoolParam(step, choice.param, current);
    if (wanted != current) SetFormatterFlag(m_session, choice.setting, choice.mask, wanted);
  }
  HRESULT prepared = BoolParam(step, "srcFullPageZone", false) ? AddFullPageZones(again) : S_OK;
  std::vector<PageReading> readings;
  std::vector<ZoneReading::Request> requests;
  PrepareReadings(again, readings, requests, prepared);
  int threads = 1;
  kRecGetRecognitionThreads(&threads);
  std::optional<ParallelReading> parallel;
  const LONG mode = m_processor.Mode();  // the flat and linear modes read on the run's thread alone
  if (threads > 1 && requests.size() > 1 && mode != 1 && mode != 3)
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

// Each page to read that has no user zone gets one text zone over the whole page.
HRESULT StepRunner::AddFullPageZones(bool again) {
  for (const auto& page : m_pages) {
    LONG state = 0, count = 0;
    page->GetState(&state);
    Page* own = Page::From(page.get());
    DM::IP<DM::IDMZones> zones;
    RECT bounds{};
    if (((state & DM::DM_PS_RECOGNIZED) && !again) || !own || !own->PageBounds(bounds)) continue;
    HRESULT hr = page->GetUserZones(&zones);
    if (SUCCEEDED(hr)) hr = zones->GetCount(&count);
    if (FAILED(hr)) return hr;
    if (count > 0) continue;
    DM::IP<DM::IDMZone> zone;
    DM::IP<DM::IDMZoneShape> shape;
    hr = zones->Insert(0, DM::DM_WT_FLOW, &zone);
    if (SUCCEEDED(hr)) hr = zone->GetShape(&shape);
    if (SUCCEEDED(hr)) hr = shape->AddRect(bounds);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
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

// Each output object is written with its converter (else "sxpConvName"); a workflow without
// one writes to "sxpFNameOut". "sxpGenerateOutput" false writes nothing; with
// "sxpPROWR" (ask before overwriting) an existing file is never overwritten, as there is
// no one to ask: the step fails with ERROR_FILE_EXISTS.
HRESULT StepRunner::Export(WFStep& step) {
  if (!BoolParam(step, "sxpGenerateOutput", true)) return S_OK;
  const std::u16string fallback = TextParam(step.Params(), "sxpConvName");
  const LONG range = LongParam(step, "sxpPgRng", -1);
  const bool ask = BoolParam(step, "sxpPROWR", false);
  std::vector<std::pair<std::u16string, std::u16string>> outputs;  // converter, file
  for (const auto& held : m_description.Objects()) {
    auto* object = static_cast<WFObject*>(held.get());
    LONG output = 0, type = -1, written = 0;
    if (object->Class() != DM::CLSID_FileName || FAILED(object->Params()->GetParam("output", &output)) || !output ||
        FAILED(object->Params()->GetParam("ftype", &type)) || type != 0 ||
        SUCCEEDED(object->Params()->GetParam(kWrittenKey, &written)))
      continue;
    std::u16string converter = TextParam(object->Params(), "convname");
    outputs.emplace_back(converter.empty() ? fallback : converter, TextParam(object->Params(), "fname"));
  }
  const std::u16string named = TextParam(step.Params(), "sxpFNameOut");
  const bool ownName = outputs.empty() && !named.empty();
  if (ownName) outputs.emplace_back(fallback, named);
  // One file per page (CONV_FO_FILEPERPAGE) numbers the files from 1 before the extension;
  // "sxpSSON" leaves the number out when there is only one page.
  const bool perPage = LongParam(step, "sxpFileOpt", 0) == 1;
  const bool numbered = perPage && !(m_pages.size() == 1 && BoolParam(step, "sxpSSON", false));
  // "sxpHTStamp" puts a time stamp into each name: "sxpTStamp", else the time as
  // "sxpTStampType" asks (0 date and time, 1 date, 2 time).
  std::u16string stamp;
  if (BoolParam(step, "sxpHTStamp", false)) {
    stamp = TextParam(step.Params(), "sxpTStamp");
    if (stamp.empty()) stamp = TimeStamp(LongParam(step, "sxpTStampType", 0));
  }
  for (auto [converter, file] : outputs) {
    if (!stamp.empty()) file = WithSuffix(file, u"_" + stamp);
    std::vector<std::pair<std::u16string, std::vector<DM::IP<DM::IDMPage>>>> parts;  // file, pages
    if (!perPage) parts.emplace_back(file, m_pages);
    for (size_t i = 0; perPage && i < m_pages.size(); ++i)
      parts.emplace_back(numbered ? WithSuffix(file, u"_" + tav::ToUtf16(std::to_string(i + 1))) : file,
                         std::vector<DM::IP<DM::IDMPage>>{m_pages[i]});
    for (const auto& [name, pages] : parts) {
      if (ask && access(tav::ToUtf8(name).c_str(), F_OK) == 0) return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
      HRESULT hr = WriteOutput(converter, name, range, pages);
      if (SUCCEEDED(hr) && ownName) hr = NoteWrittenFile(converter, name);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

// A file the step named itself becomes an output object of the workflow (marked as written,
// so that a later run does not take it for an output to write), announced with
// ("WFActHost", "WFA_EnterNewObj").
HRESULT StepRunner::NoteWrittenFile(const std::u16string& converter, const std::u16string& file) {
  WFObject* object = nullptr;
  HRESULT hr = m_description.AppendObject(DM::CLSID_FileName, -1, &object);
  if (FAILED(hr)) return hr;
  DM::IP<DM::IDMWFObject> held(static_cast<DM::IDMWFObject*>(object));
  DM::IParams* params = object->Params();
  hr = params->AddParam("fname", file.c_str());
  if (SUCCEEDED(hr)) hr = params->AddParam("ftype", static_cast<LONG>(0));
  if (SUCCEEDED(hr)) hr = params->AddParam("output", static_cast<LONG>(1));
  if (SUCCEEDED(hr)) hr = params->AddParam("convname", converter.c_str());
  if (SUCCEEDED(hr)) hr = params->AddParam(kWrittenKey, static_cast<LONG>(1));
  if (FAILED(hr)) return hr;
  auto event = WFEvents::Make("WFActHost", "WFA_EnterNewObj");
  event.Set("objhost", DM::IP<IUnknown>(static_cast<DM::IDMWFObject*>(object))).Set("StepIndex", m_stepIndex);
  WFEvents::Raise(m_processor.Environment(), event);
  return S_OK;
}

std::u16string StepRunner::WithSuffix(const std::u16string& file, const std::u16string& suffix) {
  const size_t slash = file.find_last_of(u'/');
  size_t dot = file.find_last_of(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash) || dot == slash + 1)
    dot = file.size();
  return file.substr(0, dot) + suffix + file.substr(dot);
}

std::u16string StepRunner::TimeStamp(LONG type) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32] = {};
  std::strftime(text, sizeof text, type == 1 ? "%Y%m%d" : type == 2 ? "%H%M%S" : "%Y%m%d_%H%M%S", &local);
  return tav::ToUtf16(text);
}

HRESULT StepRunner::WriteOutput(const std::u16string& converter, const std::u16string& file, LONG range,
                                const std::vector<DM::IP<DM::IDMPage>>& pages) {
  ExportView view(converters::ReadsPageImages(tav::ToUtf8(converter)));
  HRESULT hr = S_OK;
  for (size_t i = 0; SUCCEEDED(hr) && i < pages.size(); ++i) hr = view.AddPage(m_session, pages[i].get());
  if (FAILED(hr)) return hr;
  converters::PageChoice choice;
  choice.range = range;
  writers::WriteResult written =
      converters::WritePages(tav::ToUtf8(converter), m_session, view.View(), choice, tav::ToUtf8(file));
  if (!written.Ok()) return written.code;
  for (const auto& page : pages)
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

// The document file object's name, else "ssoFileName", else with "ssoSaveToSource" the file
// the document was opened from or last saved to. "ssoAddTimeStampFolder" saves into a
// folder beside it named "ssoTimeStampFolder", else by the time, made when missing.
HRESULT StepRunner::SaveDocument(WFStep& step) {
  if (!m_document) return kNoDocument;
  std::u16string file = DocumentFileName(true);
  if (file.empty()) file = TextParam(step.Params(), "ssoFileName");
  DM::IP<DM::ICVVar> source;
  const OLECHAR* sourceName = nullptr;
  if (file.empty() && BoolParam(step, "ssoSaveToSource", false) && SUCCEEDED(m_document->GetFileName(&source, 0)) &&
      source && SUCCEEDED(source->GetAsString(&sourceName)) && sourceName)
    file = sourceName;
  if (file.empty()) return E_INVALIDARG;
  if (BoolParam(step, "ssoAddTimeStampFolder", false)) {
    std::u16string folder = TextParam(step.Params(), "ssoTimeStampFolder");
    if (folder.empty()) folder = TimeStamp(0);
    const std::filesystem::path path(tav::ToUtf8(file));
    const std::filesystem::path inside = path.parent_path() / tav::ToUtf8(folder);
    std::error_code error;
    std::filesystem::create_directory(inside, error);
    if (error) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    file = tav::ToUtf16((inside / path.filename()).string());
  }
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

const StepRunner::ImageKeys StepRunner::kLoadKeys = {"sliPgRot",        "sliDDeskew",      "sliDespckle",
                                                     "sliREMOVEPUNCHHOLES", "sliREMOVEBORDER", "sliAUTOCROP",
                                                     "sliDDigitalCamera", "sliREMOVEBLANKPAGES", "sliDSample"};
const StepRunner::ImageKeys StepRunner::kScanKeys = {"sscPGROT",    "sscDESK",         "sscDESP",
                                                     "sscREMPUNCH", "sscREMOVEBORDER", "sscAUTOCROP",
                                                     "sscDIGITALCAMERA", "sscREMBLANKPAGES", "sscDS"};

HRESULT StepRunner::PreprocessImage(WFStep& step, void* image, const ImageKeys& keys) {
  HIMG engineImage = static_cast<HIMG>(image);
  const LONG rotation = LongParam(step, keys.rotation, quenbase::ROT_AUTO);
  RECERR rc = rotation == quenbase::ROT_AUTO ? quenbase::REC_OK : kRecRotateImg(m_session, engineImage, rotation);
  if (rc >= 0 && BoolParam(step, keys.deskew, false)) rc = kRecDeskewImg(m_session, engineImage, 0);
  if (rc >= 0 && BoolParam(step, keys.despeckle, false)) rc = kRecDespeckleImg(m_session, engineImage);
  if (rc >= 0 && BoolParam(step, keys.punchHoles, false)) {
    RECT* holes = nullptr;
    int count = 0;
    rc = kRecDetectPunchHoles(m_session, engineImage, nullptr, 0, 0, 0, &holes, &count);
    if (rc >= 0 && count > 0) rc = kRecRemovePunchHoles(m_session, engineImage, holes, count);
    kRecFree(holes);
  }
  if (rc >= 0 && BoolParam(step, keys.border, false)) rc = kRecRemoveBorders(m_session, engineImage, 0);
  if (rc >= 0 && BoolParam(step, keys.crop, false)) rc = kRecAutoCropImg(m_session, engineImage, 0, 0, 0);
  // A camera picture has its perspective and then its skew corrected.
  const bool camera = step.Class().kind == StepKind::LoadCameraImage || BoolParam(step, keys.camera, false);
  if (rc >= 0 && camera) rc = kRec3DDeskewImg(m_session, engineImage);
  if (rc >= 0 && camera) rc = kRecDeskewImg(m_session, engineImage, 0);
  return rc < 0 ? rc : S_OK;
}

bool StepRunner::IsLeftOut(WFStep& step, void* image, const ImageKeys& keys) {
  int blank = 0;
  return BoolParam(step, keys.blank, false) && kRecDetectBlankPage(m_session, static_cast<HIMG>(image), &blank) >= 0 &&
         blank;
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
    if (SUCCEEDED(hr)) hr = PreprocessImage(step, handle, kLoadKeys);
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
