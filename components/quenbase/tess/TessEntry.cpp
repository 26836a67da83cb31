// The module's one export: the table through which the engine starts, uses and stops
// recognisers.
#include <new>

#include "TessOrientation.h"
#include "TessRecognizer.h"

namespace {

using namespace quenbase;

RECERR Start(const char* dataPath, const char* languages, const char* userWords, void** recognizer) {
  // The nothrow form returns null when memory runs out, so that case can be reported as a code.
  auto* started = new (std::nothrow) TessRecognizer;
  if (!started) return MEM_ALLOCATION_ERR;
  RECERR rc = started->Start(dataPath, languages, userWords ? userWords : "");
  if (rc != REC_OK) {
    // After a failed start the object is gone and *recognizer stays unwritten, so the caller has
    // nothing to stop.
    delete started;
    return rc;
  }
  *recognizer = started;
  return REC_OK;
}

// The pointer must be one that Start handed out, as it is cast back without a check; null does
// nothing.
void Stop(void* recognizer) { delete static_cast<TessRecognizer*>(recognizer); }

RECERR Recognize(void* recognizer, const RecognitionRequest& request, PageResults& results) {
  try {
    return static_cast<TessRecognizer*>(recognizer)->Recognize(request, results);
  } catch (const std::bad_alloc&) {
    // A failed allocation leaves as a return code and does not travel as an exception through the
    // table's function pointer.
    return MEM_ALLOCATION_ERR;
  }
}

RECERR ReadLayout(void* recognizer, const RecognitionRequest& request, PageResults& results,
                  std::vector<REC_ZONE>& blocks, std::vector<LayoutPart>& parts) {
  try {
    return static_cast<TessRecognizer*>(recognizer)->ReadLayout(request, results, blocks, parts);
  } catch (const std::bad_alloc&) {
    return MEM_ALLOCATION_ERR;
  }
}

bool LaysOutAlone(const RecognitionRequest& request) { return TessRecognizer::LaysOutAlone(request); }

// Takes no recogniser, since the static LayOut sets up an analyser of its own; it can run before
// any Start.
RECERR LayOut(const RecognitionRequest& request, PageResults& results, std::vector<REC_ZONE>& blocks,
              std::vector<LayoutPart>& parts) {
  try {
    return TessRecognizer::LayOut(request, results, blocks, parts);
  } catch (const std::bad_alloc&) {
    return MEM_ALLOCATION_ERR;
  }
}

RECERR Orientation(const char* dataPath, PIX* picture, int* quarters) {
  try {
    return TessOrientation::Instance().Detect(dataPath, picture, quarters);
  } catch (const std::bad_alloc&) {
    return MEM_ALLOCATION_ERR;
  }
}

// The functions are matched to the table's fields by position, so their order here must follow the
// declaration of TessModuleEntry.
constexpr TessModuleEntry kEntry{kTessModuleVersion, Start, Stop, Recognize, ReadLayout, LaysOutAlone, LayOut, Orientation};

}  // namespace

// The C linkage keeps the name unmangled for lookup by name. The table is static, so the caller
// must not free it.
extern "C" __attribute__((visibility("default"))) const TessModuleEntry* QuenbaseTessEntry() { return &kEntry; }
