// The workflow state of one environment, shared by every IDMWFCreator and IDMInstantWF bound
// to it: the origin of the current workflow, the execution state of its run, the page and
// step bookkeeping, and the instant workflow under construction. Kept as the environment's
// object parameter "wfmgr"; it holds no reference to the environment.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../ComObject.h"
#include "DMWorkflow.h"

namespace duskmere::workflow {

struct IWFManager : IUnknown {};

}  // namespace duskmere::workflow

TAV_INTERFACE_ID(duskmere::workflow::IWFManager, "5B0E3C5E-8A5F-4C7E-9D0B-2E61A4C7F301");

namespace duskmere::workflow {

// One input or output file of an instant workflow (page -1: the whole file).
struct InstantFile {
  std::u16string name;
  LONG page = -1;
};

struct InstantWorkflow {
  LONG type = 0;
  DM::IP<DM::IDMWFSupport> bag;
  DM::IP<DM::IDMDocument> document;
  std::vector<DM::IP<DM::IDMPage>> pages;
  std::vector<InstantFile> inputs;
  std::u16string documentFile;
  bool loadDocument = false;
  std::vector<std::u16string> outputs;
  std::u16string converter;
  GUID inLink = GUID_NULL;  // the link types CreateWF named (GUID_NULL: none)
  GUID outLink = GUID_NULL;
};

class WFManager final : public TComObject<IWFManager> {
 public:
  using Interface = IWFManager;

  // The manager of an environment, made on first request.
  static HRESULT For(DM::IDuskmere* environment, DM::IP<IWFManager>& manager);
  static WFManager* Of(const DM::IP<IWFManager>& manager) { return static_cast<WFManager*>(manager.get()); }

  std::mutex& Lock() { return m_lock; }
  InstantWorkflow& Instant() { return m_instant; }  // under Lock()

  void SetOrigin(LONG origin, std::u16string file);
  LONG Origin(std::u16string& file);
  void SetExecState(LONG state);
  LONG ExecState();
  // The step working on a page (-1: none).
  void SetPageStep(LONG pageId, LONG step);
  LONG PageStep(LONG pageId);
  void ClearPages();
  bool StepBusy(LONG step);
  bool StepClassBusy(REFCLSID stepClass);
  void SetStepClass(LONG step, const CLSID& stepClass);
  // The information tags of the current run with their classes (DM_TAG_*), kept until the
  // next run begins; Tags lists those of the classes in mask in the order they came.
  void AddTag(DM::IP<DM::IDMObject> tag, LONG tagClass);
  std::vector<DM::IP<DM::IDMObject>> Tags(LONG mask);
  void ClearTags();
  // The page queries (WFManagerPages.cpp). A page is in the workflow when the instant
  // workflow holds it or the current run has taken it; it is in the run from the run's
  // start (an instant workflow's pages) or from when a step first takes it, to the run's end.
  bool PageInWorkflow(LONG pageId);
  bool PageInRun(LONG pageId);
  // The class of the step working on a page (GUID_NULL: none).
  CLSID PageStepClass(LONG pageId);
  // Whether the active step does the work of a component (its scanning or its links), and
  // is of stepClass when one is named.
  bool ComponentBusy(REFCLSID component, REFCLSID stepClass);

 private:
  std::mutex m_lock;
  InstantWorkflow m_instant;
  LONG m_origin = DM::DM_WO_UNKNOWN;
  std::u16string m_file;
  LONG m_execState = DM::DM_WFS_IDLE;
  std::map<LONG, LONG> m_pageSteps;
  std::set<LONG> m_runPages;             // the pages the current run has taken
  std::map<LONG, CLSID> m_stepClasses;   // the current run's step classes by index
  LONG m_activeStep = -1;
  CLSID m_activeClass{};
  std::vector<std::pair<DM::IP<DM::IDMObject>, LONG>> m_tags;
};

}  // namespace duskmere::workflow
