// The scan step of a workflow run: pages from the engine's scanning functions, inserted
// into the run's document like loaded pages.
#include "../Page.h"
#include "Quenbase.h"
#include "StepOptions.h"
#include "StepRunner.h"
#include "WFProcessor.h"

namespace duskmere::workflow {
namespace {

// The paper sources that feed sheets (PSOURCE_ADF, PSOURCE_ADF_DUPLEX).
constexpr int kFeederSources = 0x14;
// The feeder states that have the next sheet waiting (RSDAS_ADF_READY, RSDAS_ADF_DUPLEX).
bool SheetWaiting(int status) { return status == 2 || status == 4; }

// A settings collection of the step's own for the scan, with its scanner selected and
// reserved; everything undone at the end of the scope.
class ScanSession {
 public:
  ScanSession(int source, const std::u16string& scanner) {
    m_session = kRecCreateSettingsCollection(source);
    if (m_session <= 0) {
      m_result = E_OUTOFMEMORY;
      return;
    }
    m_result = scanner.empty() ? SelectAsSource(source) : kRecSetScannerSelectedW(m_session, scanner.c_str(), 0);
    if (SUCCEEDED(m_result)) m_result = kRecReserveScanner(m_session);
    m_reserved = SUCCEEDED(m_result);
  }
  ~ScanSession() {
    if (m_session <= 0) return;
    kRecSetCBProgMon(m_session, nullptr, nullptr);
    if (m_reserved) kRecReleaseScanner(m_session);
    kRecDeleteSettingsCollection(m_session);
  }
  ScanSession(const ScanSession&) = delete;
  ScanSession& operator=(const ScanSession&) = delete;

  HRESULT Result() const { return m_result; }
  int Id() const { return m_session; }

 private:
  // The scanner the source collection has selected; the engine's default when it has none.
  HRESULT SelectAsSource(int source) {
    LPCSTR name = nullptr;
    HRESULT hr = kRecGetScannerSelectedA(source, &name);
    if (FAILED(hr)) return hr;
    if (name && *name) return kRecSetScannerSelectedA(m_session, name, 0);
    return kRecSetScannerSelectedW(m_session, nullptr, 0);
  }

  int m_session = 0;
  HRESULT m_result = S_OK;
  bool m_reserved = false;
};

}  // namespace

int StepRunner::ScanProgress(const KRECPROGRESS* progress, void* context) {
  auto& runner = *static_cast<StepRunner*>(context);
  if (progress) runner.StepProgress(progress->percent);
  return runner.m_processor.StopAsked() ? 1 : 0;
}

HRESULT StepRunner::ScanImages(WFStep& step) {
  if (!m_document) return kNoDocument;
  // The engine's scanner settings (collection 0) unless the document was given a scanner's
  // own, copied into its collection.
  const int source = BoolParam(step, "sscUseEngScans", true) ? 0 : m_session;
  ScanSession scan(source, TextParam(step.Params(), "sscSCNAME"));
  HRESULT hr = scan.Result();
  if (SUCCEEDED(hr)) hr = PrepareScan(scan.Id());
  if (SUCCEEDED(hr)) hr = StepOptions::ApplyScan(scan.Id(), step.Params());
  if (SUCCEEDED(hr) && BoolParam(step, kScanKeys.downsample, false)) hr = kRecSetImgDownsample(scan.Id(), 1);
  int paperSource = 0;
  if (SUCCEEDED(hr)) hr = kRecGetScanPaperSource(scan.Id(), &paperSource);
  DM::IP<DM::IDMPages> pages;
  if (SUCCEEDED(hr)) hr = m_document->GetPages(&pages);
  if (FAILED(hr)) return hr;
  const bool feeder = (paperSource & kFeederSources) != 0;
  LONG position = InsertPosition(step, "sscNEWPGP", "sccNewPgI");
  for (;;) {
    HIMG image = nullptr;
    hr = kRecLoadImg(scan.Id(), kRecScannerImgFile(), &image, 0);
    if (FAILED(hr)) break;
    hr = PreprocessImage(step, image, kScanKeys);
    if (FAILED(hr) || IsLeftOut(step, image, kScanKeys)) {
      kRecFreeImg(image);
      if (FAILED(hr)) break;
      // A blank sheet left out: the next one, when the feeder has one.
      int status = 0;
      if (feeder) hr = kRecGetScanADF(scan.Id(), &status);
      if (FAILED(hr) || !SheetWaiting(status)) break;
      if (!m_processor.Checkpoint()) {
        m_stopped = true;
        break;
      }
      continue;
    }
    DM::IP<DM::IDMPage> page;
    hr = pages->InsertImage(position, image, &page, nullptr);  // the hub owns the image now
    if (FAILED(hr)) break;
    m_pages.push_back(page);
    if (position >= 0) ++position;
    int status = 0;
    if (feeder) hr = kRecGetScanADF(scan.Id(), &status);
    if (!PageDone(page.get()) || FAILED(hr) || !SheetWaiting(status)) break;
  }
  return hr;
}

// The scan parameters of the collection's settings, and the progress callback that reports
// the step's progress and stops with the run.
HRESULT StepRunner::PrepareScan(int session) {
  HRESULT hr = kRecSetScanErrorMode(session, 1);
  if (SUCCEEDED(hr)) hr = kRecSetScanParamsBySettings(session);
  if (SUCCEEDED(hr)) hr = kRecSetCBProgMon(session, &StepRunner::ScanProgress, this);
  return hr;
}

}  // namespace duskmere::workflow
