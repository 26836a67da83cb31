// One started Tesseract recogniser (LSTM, one thread) for a set of languages. Used by one
// page at a time; the engine keeps started ones in its pool.
#pragma once

#include <tesseract/baseapi.h>

#include <string>
#include <vector>

#include "TessModuleEntry.h"

namespace quenbase {

class TessRecognizer {
 public:
  TessRecognizer() = default;
  TessRecognizer(const TessRecognizer&) = delete;
  TessRecognizer& operator=(const TessRecognizer&) = delete;
  ~TessRecognizer();

  // OCR_LANGUAGE_ERR when the data of a language is missing, OCR_RECOGNITION_ERR when
  // Tesseract does not start.
  RECERR Start(const std::string& dataPath, const std::string& languages, const std::string& userWords);

  RECERR Recognize(const RecognitionRequest& request, PageResults& results);
  // The page's blocks and their parts, or the whole page read when it has fewer than two
  // parts to read.
  RECERR ReadLayout(const RecognitionRequest& request, PageResults& results, std::vector<REC_ZONE>& blocks,
                    std::vector<LayoutPart>& parts);

  // Whether the page is laid out by LayOut: a tall page read by its own layout, mostly
  // columns of many lines, read in parts.
  static bool LaysOutAlone(const RecognitionRequest& request);
  // Such a page's blocks and parts, or none when it is to be read whole, analysed without a
  // recogniser.
  static RECERR LayOut(const RecognitionRequest& request, PageResults& results, std::vector<REC_ZONE>& blocks,
                       std::vector<LayoutPart>& parts);

 private:
  // One pass of Tesseract over the image or its rectangle; its results read by read, its
  // layout and reading times added to those of results.
  template <class Read>
  RECERR Pass(const RecognitionRequest& request, PageResults& results, Read&& read);
  // The page by its layout, on the layout already analysed if there is one.
  RECERR ReadPage(const RecognitionRequest& request, PageResults& results);
  // One block of the page's layout, or a band of its lines, read on its own.
  RECERR ReadBlock(const RecognitionRequest& request, PageResults& results);
  // The zones of the request, one rectangle at a time.
  RECERR ReadZones(const RecognitionRequest& request, PageResults& results);
  // The document's options for reading a page by its layout, and the recogniser's own back.
  static void ApplyPageOptions(tesseract::TessBaseAPI& api, const PageReadingOptions& options);
  void ResetPageOptions();

  tesseract::TessBaseAPI m_api;
};

}  // namespace quenbase
