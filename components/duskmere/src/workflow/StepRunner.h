// Runs the steps of a description one after another for a processor: each step over the
// pages of the run (the document pages given as input, then the pages the run loads), with a
// page boundary (pause, stop, "WFA_OPE") after each page. In the flat and linear modes a run
// of page steps takes each page through all of them in turn.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "../ZoneReading.h"
#include "QuenbaseScanning.h"
#include "WFDescription.h"

namespace duskmere {
class Page;
}

namespace duskmere::workflow {

class WFProcessor;

class StepRunner {
 public:
  StepRunner(WFProcessor& processor, WFDescription& description);
  // The result of the run: S_OK, or the first failing step's result.
  HRESULT Run();
  bool Stopped() const { return m_stopped; }

 private:
  HRESULT RunStep(LONG index, WFStep& step);
  // A step's state changes and report around its work.
  void BeginStep(LONG index, WFStep& step);
  void EndStep(LONG index, WFStep& step, HRESULT result);
  HRESULT Work(WFStep& step);
  // The flat and linear modes: the page steps first to end (a run of steps that each work
  // page by page) take each page through all of them before the next page begins.
  HRESULT RunPagesThrough(LONG first, LONG end, const std::vector<DM::IP<DM::IDMWFStep>>& steps);
  static bool IsPageStep(const WFStep& step);
  HRESULT LoadImages(WFStep& step);
  HRESULT LoadFile(WFStep& step, const std::u16string& file, LONG onlyPage, LONG& position);
  // The scan step (ScanStep.cpp): pages from the selected scanner ("sscSCNAME", the
  // settings of "sscUseEngScans"), one or, from the feeder, until it is empty.
  HRESULT ScanImages(WFStep& step);
  HRESULT PrepareScan(int session);
  static int ScanProgress(const KRECPROGRESS* progress, void* context);
  HRESULT Recognize(WFStep& step);
  struct PageReading {
    size_t index;  // in m_pages
    Page* page;
  };
  void PrepareReadings(bool again, std::vector<PageReading>& readings, std::vector<ZoneReading::Request>& requests,
                       HRESULT& hr);
  HRESULT RecognizePage(DM::IDMPage* page);
  // "srcFullPageZone": a text zone over each page to read that has no user zone.
  HRESULT AddFullPageZones(bool again);
  // The steps of StepRunnerPages.cpp: proofreading ("sprMarkNDictW"), quick conversion
  // ("sqcFILENAME" with "sxpConvName" or the text converter), form-data extraction
  // ("sfdeTempName", "sfdeTempPages", the field texts kept as the page's client data) and
  // document to document (the input document file saved as the output one).
  HRESULT ProofRead(WFStep& step);
  HRESULT QuickConvert(WFStep& step);
  HRESULT ExtractFormData(WFStep& step);
  HRESULT KeepFormData(Page* page);
  HRESULT DocToDoc(WFStep& step);
  HRESULT Preprocess(WFStep& step);
  HRESULT PreprocessWithTemplate(const std::u16string& file);
  HRESULT ZoneImage(WFStep& step);
  // The keys of a loading, scanning or preprocessing step that treat each picture: turned
  // (IMG_ROTATE), deskewed, despeckled, punch holes removed, dark borders removed, cropped
  // to the content, corrected as a camera picture (perspective, then skew), a blank page
  // left out, downsampled as it is read.
  struct ImageKeys {
    const char* rotation;
    const char* deskew;
    const char* despeckle;
    const char* punchHoles;
    const char* border;
    const char* crop;
    const char* camera;
    const char* blank;
    const char* downsample;
  };
  static const ImageKeys kLoadKeys;
  static const ImageKeys kScanKeys;
  HRESULT PreprocessImage(WFStep& step, void* image, const ImageKeys& keys);
  // True when the step leaves blank pages out and the picture is one.
  bool IsLeftOut(WFStep& step, void* image, const ImageKeys& keys);
  HRESULT Export(WFStep& step);
  // Pages written through the converter to file (range: a page range or -1).
  HRESULT WriteOutput(const std::u16string& converter, const std::u16string& file, LONG range,
                      const std::vector<DM::IP<DM::IDMPage>>& pages);
  // A file written to a name of the step's own ("sxpFNameOut") kept as a new output object.
  HRESULT NoteWrittenFile(const std::u16string& converter, const std::u16string& file);
  static constexpr char kWrittenKey[] = "written";
  // "name.ext" as "name<suffix>.ext".
  static std::u16string WithSuffix(const std::u16string& file, const std::u16string& suffix);
  // The local time as a name part: 0 "YYYYMMDD_HHMMSS", 1 the date, 2 the time.
  static std::u16string TimeStamp(LONG type);
  HRESULT SaveDocument(WFStep& step);
  HRESULT OpenDocument(WFStep& step);
  // The text-marking step and its one list of words (StepRunnerMarks.cpp): marks the matches
  // on the run's pages (indices) with the action, notes their pages in found, and hands out
  // the search when it marked anything.
  HRESULT MarkText(WFStep& step);
  HRESULT MarkWords(const std::u16string& list, LONG flags, LONG action, const std::set<LONG>& pages,
                    std::set<LONG>& found, DM::IP<DM::IDMFindText>& last);
  // The document file object's name (output: the file to save, else the one to open).
  std::u16string DocumentFileName(bool output);
  // The page boundary after a page: bookkeeping, "WFA_OPE", pause and stop.
  bool PageDone(DM::IDMPage* page);
  void StepProgress(LONG percent);
  // Keeps the name of the input file that failed in the description's metadata, "errfile".
  void NoteFailedFile(const std::u16string& file);
  // The information tag of a finished step: a message for a success, the step's result for
  // a failure; kept by the manager and raised as ("WFActHost", "WFA_NewITag").
  void ReportStep(LONG index, WFStep& step, HRESULT result);
  // A boolean, integer or text parameter of a step (the default when absent).
  static bool BoolParam(WFStep& step, const char* name, bool fallback);
  static LONG LongParam(WFStep& step, const char* name, LONG fallback);
  // Where new pages go: the page position of the mode parameter (0 after the last page, 3
  // before the first, 4 at the index parameter) as an insertion position (-1 at the end).
  static LONG InsertPosition(WFStep& step, const char* mode, const char* index);
  // The result of a step that needs the run's document when it has none.
  static constexpr HRESULT kNoDocument = static_cast<HRESULT>(0x8004DD0Au);
  static std::u16string TextParam(DM::IParams* params, const char* name);

  WFProcessor& m_processor;
  WFDescription& m_description;
  DM::IP<DM::IDMDocument> m_document;
  std::vector<DM::IP<DM::IDMPage>> m_pages;
  int m_session = 0;
  LONG m_stepIndex = 0;
  LONG m_stepCount = 0;
  bool m_stopped = false;
};

}  // namespace duskmere::workflow
