// The step classes the hub registers: their class identifiers, the kind of work each does
// here, and the parameters each step's bag starts with (the keys of its group with their
// defaults). A workflow file or a step addition may name only these classes.
#pragma once

#include <string>
#include <vector>

#include "DMWorkflow.h"

namespace duskmere::workflow {

enum class StepKind {
  LoadImage = 1,
  OpenDocument = 2,
  ScanImage = 3,
  ExportDocument = 4,
  ZoneImage = 5,
  Recognize = 6,
  SaveDocument = 7,
  ProofRead = 8,
  Preprocess = 9,
  DocToDoc = 10,
  QuickConvert = 11,
  LoadCameraImage = 12,
  MarkText = 13,
  FormDataExtraction = 14,
};

// One default parameter of a step: key, type ('i' long, 'b' bool, 'w' wide text, 'v' an array, empty) and value.
struct StepDefault {
  const char* key;
  char type;
  const char* value;
};

struct StepClass {
  StepKind kind;
  CLSID clsid;
  const char* name;
  std::vector<StepDefault> defaults;
};

class StepClasses {
 public:
  // The class of a kind, or of a class identifier (null when the hub does not register it).
  static const StepClass& Of(StepKind kind);
  static const StepClass* Find(REFCLSID clsid);
  // A new parameter bag filled with the step's defaults.
  static HRESULT NewParams(const StepClass& step, DM::IP<DM::IParams>& params);
  // The colour (0x00RRGGBB) of the kind's icon, one of its own per kind.
  static DWORD IconColour(StepKind kind);
  // The object classes a description may hold.
  static bool IsObjectClass(REFCLSID clsid);
};

}  // namespace duskmere::workflow
