// The information tags the steps of a run report.
#include <cstdio>

#include "StepRunner.h"
#include "WFEvents.h"
#include "WFInfoTag.h"
#include "WFManager.h"
#include "WFObject.h"
#include "WFProcessor.h"

namespace duskmere::workflow {

// EndStep calls this before it changes the step's state, so listeners get the tag event ahead of
// the step's StepStateXChg.
void StepRunner::ReportStep(LONG index, WFStep& step, HRESULT result) {
  const std::u16string title = tav::ToUtf16(step.Class().name);
  // A tag is about the description's first object: the input the run read.
  const auto& objects = m_description.Objects();
  const LONG object = objects.empty() ? -1 : static_cast<WFObject*>(objects.front().get())->Id();
  DM::IP<DM::IDMObject> tag;
  if (SUCCEEDED(result)) {
    // Counts the pages still in the run, not those this step handled; steps run together page by
    // page all report the same final count.
    const std::string text = std::string(step.Class().name) + " finished: " + std::to_string(m_pages.size()) + " page(s)";
    tag = WFInfoTag::Message(DM::DM_TAG_INFO, index, title, tav::ToUtf16(text), object);
  } else {
    char text[96];
    // The cast prints the HRESULT's bit pattern, so E_FAIL reads 0x80004005; snprintf cuts a long
    // class name to fit.
    std::snprintf(text, sizeof text, "%s failed: 0x%08X", step.Class().name, static_cast<unsigned>(result));
    tag = WFInfoTag::Result(result, index, title, tav::ToUtf16(text), object);
  }
  if (!tag) return;
  // Stored before the event is raised, so the manager has been given the tag when listeners hear
  // of it.
  m_processor.Manager()->AddTag(tag, WFInfoTag::ClassOf(tag.get()));
  auto event = WFEvents::Make("WFActHost", "WFA_NewITag");
  event.Set("ITag", DM::IP<IUnknown>(static_cast<IUnknown*>(tag.get()))).Set("StepIndex", index);
  WFEvents::Raise(m_processor.Environment(), event);
}

}  // namespace duskmere::workflow
