// Recognition by zones given in place of layout analysis: a text zone with and without a
// filter, a barcode zone read by the barcode reader, a zone that is not read, and the
// letters tied to their zones in order.
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <string>

#include "QuenbaseTestSupport.h"

namespace {

using namespace quenbase;
using namespace quenbase_test;

// A text line above a Code 128 symbol ("TAV-128"); height of the text part in textHeight.
OwnedPix TextAndBarcode(int& textHeight) {
  OwnedPix text = TextPage({"Total 42"});
  textHeight = static_cast<int>(pixGetHeight(text.get()));
  ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::Code128);
  writer.setMargin(10);
  const ZXing::BitMatrix matrix = writer.encode(L"TAV-128", 400, 80);
  const int width = std::max(static_cast<int>(pixGetWidth(text.get())), matrix.width() + 40);
  OwnedPix page(pixCreate(width, textHeight + matrix.height() + 40, 1));
  pixRasterop(page.get(), 0, 0, pixGetWidth(text.get()), textHeight, PIX_SRC, text.get(), 0, 0);
  for (int y = 0; y < matrix.height(); ++y)
    for (int x = 0; x < matrix.width(); ++x)
      if (matrix.get(x, y)) pixSetPixel(page.get(), 20 + x, textHeight + 20 + y, 1);
  pixSetResolution(page.get(), 300, 300);
  return page;
}

class ZoneRecognition : public StartedEngine {
 protected:
  void TearDown() override {
    if (img) {
      EXPECT_EQ(kRecFreeImg(img), REC_OK);
    }
    StartedEngine::TearDown();
  }
  // The letters of each zone as text, read back through the engine's readers.
  std::vector<std::string> Texts() {
    REC_ZONE* zones = nullptr;
    REC_LETTERITEM* letters = nullptr;
    int zoneCount = 0, letterCount = 0;
    EXPECT_EQ(kRecGetOCRZones(img, &zones, &zoneCount), REC_OK);
    EXPECT_EQ(kRecGetLetters(img, &letters, &letterCount), REC_OK);
    std::vector<std::string> texts(static_cast<size_t>(zoneCount));
    for (int z = 0; z < zoneCount; ++z)
      for (int i = zones[z].firstLetter; i < zones[z].firstLetter + zones[z].letterCount; ++i) {
        EXPECT_EQ(letters[i].zone, z);
        texts[static_cast<size_t>(z)] += static_cast<char>(letters[i].info.code);
      }
    if (letterCount > 0) {
      EXPECT_TRUE(letters[letterCount - 1].info.dataBits & kLetterEndOfPage);
    }
    kRecFree(zones);
    kRecFree(letters);
    return texts;
  }
  HIMG img = nullptr;
};

TEST_F(ZoneRecognition, EachZoneIsReadByItsOwnReaderInTheOrderGiven) {
  int textHeight = 0;
  OwnedPix page = TextAndBarcode(textHeight);
  img = EngineImageOf(page.get());
  ASSERT_NE(img, nullptr);
  const LONG width = static_cast<LONG>(pixGetWidth(page.get())), height = static_cast<LONG>(pixGetHeight(page.get()));
  const REC_READZONE zones[] = {
      {RECT{0, textHeight, width, height}, WT_FLOW, 1 << 4, 1, 0},  // the barcode (RM_BAR), read first
      {RECT{0, 0, width, textHeight}, WT_FLOW, 1, 1, 0},            // the text
      {RECT{0, 0, width, textHeight}, WT_FLOW, 1, 1, 1},            // the text, digits only
      {RECT{0, 0, width, textHeight}, WT_FLOW, 1, 1 << 16, 0},      // FM_NO_OCR
      {RECT{0, height - 10, width, height}, WT_IGNORE, 1, 1, 0},  // the blank bottom margin
  };
  ASSERT_EQ(kRecRecognizeZonesW(0, img, zones, 5), REC_OK);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"TAV-128", "Total 42", "42", "", ""}));

  EXPECT_EQ(kRecRecognizeZonesW(0, img, nullptr, 1), API_PARAMETER_ERR);
  EXPECT_EQ(kRecRecognizeZonesW(0, img, zones, -1), API_PARAMETER_ERR);
  ASSERT_EQ(kRecRecognizeZonesW(0, img, zones, 0), REC_OK);  // nothing to read
  EXPECT_TRUE(Texts().empty());
}

}  // namespace
