// What the recogniser reads of a page under a session's image settings: the page in grey or
// colour thresholded by the recogniser itself, or a black-and-white reading where the
// settings ask for one; with drop-out colour weights, brightness, inversion, fax handling
// and a reading resolution applied to that picture alone (the page's variants stay as they
// are). docs/recognition-input.md gives each setting's meaning.
#pragma once

#include "EngineImage.h"
#include "PageResults.h"
#include "PixPtr.h"

namespace quenbase {

class RecognitionInput {
 public:
  // Makes the reading of image under the settings of session sid.
  RECERR Make(int sid, EngineImage& image);

  // The picture the recogniser reads (its resolution set), at the reading scale.
  PIX* Picture() const { return m_scaled ? m_scaled.get() : m_picture.get(); }
  // The reading at the page's own size (what KeepOCRImage keeps).
  PixPtr TakePageSized() { return std::move(m_picture); }
  // The page's colours for the letters' colours, or null when the settings keep none.
  PIX* Colours() const { return m_colours.get(); }
  // Tesseract's thresholding_method: 0 Otsu, 1 LeptonicaOtsu, 2 Sauvola.
  int Thresholding() const { return m_thresholding; }

  // A rectangle of the page in pixels of the reading, and back.
  RECT ToReading(const RECT& box) const;
  // Moves the boxes of results from the reading's pixels to the page's.
  void ToPage(PageResults& results) const;

 private:
  RECERR Threshold(int sid, int binarization);
  RECERR Invert(int sid);
  RECERR Fax(int sid);
  RECERR Resolution(int sid);

  PixPtr m_picture, m_scaled, m_colours;
  int m_thresholding = 0;
  double m_scaleX = 1, m_scaleY = 1;
};

}  // namespace quenbase
