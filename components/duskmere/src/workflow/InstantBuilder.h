// Turns an instant workflow under construction into a description: the steps of its type,
// its page, file and output objects, and (when asked) the temporary parameters applied to
// the steps that have them (a forced value, flag 0x80, to every step).
#pragma once

#include "WFDescription.h"
#include "WFManager.h"

namespace duskmere::workflow {

class InstantBuilder {
 public:
  // The kinds of steps a type runs, in order (empty for an unknown type).
  static std::vector<StepKind> StepsOf(LONG type, bool proofRead);
  static HRESULT Build(const InstantWorkflow& instant, bool apply, DM::IP<DM::IDuskmere> environment,
                       DM::IP<DM::IDMWFDescription>& description);

 private:
  static HRESULT AddObjects(const InstantWorkflow& instant, WFDescription& description);
  static HRESULT ApplyBag(DM::IDMWFSupport* bag, WFDescription& description);
  static std::vector<StepKind> LinkedSteps(std::vector<StepKind> kinds, const InstantWorkflow& instant);
  static HRESULT ApplyLinks(const InstantWorkflow& instant, WFDescription& description);
};

}  // namespace duskmere::workflow
