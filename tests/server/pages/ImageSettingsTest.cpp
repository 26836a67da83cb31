// The document's image settings take effect, end to end by late binding: each case sets a
// property, loads a small page where its effect shows, preprocesses or recognises it, and
// checks what a client sees: the letters read, the page image, the picture recognition
// read (kept by KeepOCRImage), the skew left.
#include <cmath>
#include <numeric>

#include "RoadClient.h"

namespace {

using namespace road_test;

VARIANT Flag(bool value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

// A property setting of the document: name and value.
struct Setting {
  const char16_t* name;
  VARIANT value;
};

OwnedPix Rotated(PIX* page, double degrees) {
  return OwnedPix(pixRotate(page, static_cast<float>(degrees * M_PI / 180.0), L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
}

// The page scaled to another resolution (dpiY 0: the same as dpiX).
OwnedPix AtResolution(PIX* page, int dpiX, int dpiY = 0) {
  if (dpiY == 0) dpiY = dpiX;
  OwnedPix grey(pixConvertTo8(page, 0));
  OwnedPix scaled(pixScale(grey.get(), static_cast<float>(dpiX) / 300.0f, static_cast<float>(dpiY) / 300.0f));
  pixSetResolution(scaled.get(), dpiX, dpiY);
  return scaled;
}

// Lines of text on a page of one colour, with an ink of another (Leptonica RGB pixels).
OwnedPix Coloured(const std::vector<std::string>& lines, l_uint32 ink, l_uint32 paper) {
  return TextPage(lines, 32, ink, paper);
}

class ImageSettingsTest : public RoadTest {
 protected:
  void TearDown() override {
    for (IPage* page : loaded) page->Release();
    RoadTest::TearDown();
  }
  void Set(const Setting& setting) {
    ASSERT_EQ(Call(document, reinterpret_cast<const OLECHAR*>(setting.name), DISPATCH_PROPERTYPUT, {setting.value}),
              S_OK)
        << tav::ToUtf8(reinterpret_cast<const OLECHAR*>(setting.name));
  }
  IPage* LoadPage(PIX* picture) {
    const std::string file = File("page" + std::to_string(loaded.size()) + ".png");
    EXPECT_EQ(pixWrite(file.c_str(), picture, IFF_PNG), 0);
    IPage* page = nullptr;
    EXPECT_EQ(Load(file, -1, &page), S_OK);
    loaded.push_back(page);
    return page;
  }
  static IImage* ImageOf(IPage* page) {
    IImage* image = nullptr;
    EXPECT_EQ(page->get_Image(&image), S_OK);
    return image;
  }
  // What a client reads of a page recognised after its settings.
  static std::string Read(IPage* page) {
    EXPECT_EQ(page->Recognize(), S_OK);
    return LettersOf(page);
  }
  static LONG InfoOf(IPage* page, IMAGEINDEX index, const OLECHAR* property) {
    IImage* image = ImageOf(page);
    IImageInfo* info = nullptr;
    EXPECT_EQ(image->get_ImageInfo(index, &info), S_OK);
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(Call(info, property, DISPATCH_PROPERTYGET, {}, &value), S_OK);
    info->Release();
    image->Release();
    return value.lVal;
  }
  // The mean of the bytes of a variant's pixels: how light it is.
  static double Lightness(IPage* page, IMAGEINDEX index) {
    IImage* image = ImageOf(page);
    IMemoryBitmap* bitmap = nullptr;
    EXPECT_EQ(image->GetToMemory(index, nullptr, &bitmap), S_OK);
    VARIANT pixels;
    VariantInit(&pixels);
    IImageInfo* info = nullptr;
    EXPECT_EQ(bitmap->GetBitmap(&pixels, &info, nullptr), S_OK);
    double mean = 0;
    if (pixels.vt == (VT_ARRAY | VT_UI1) && pixels.parray->rgsabound[0].cElements > 0) {
      const BYTE* data = static_cast<const BYTE*>(pixels.parray->pvData);
      const size_t size = pixels.parray->rgsabound[0].cElements;
      mean = std::accumulate(data, data + size, 0.0) / static_cast<double>(size);
    }
    VariantClear(&pixels);
    info->Release();
    bitmap->Release();
    image->Release();
    return mean;
  }
  static double SkewDegrees(IPage* page) {
    IImage* image = ImageOf(page);
    LONG slope = 0;
    IMG_ROTATE rotation = ROT_AUTO;
    EXPECT_EQ(image->DetectSkew(&slope, &rotation), S_OK);
    image->Release();
    return std::atan(slope / 1000.0) * 180.0 / M_PI;
  }
  static std::vector<std::tuple<LONG, LONG, LONG>> LetterBoxes(IPage* page) {
    std::vector<std::tuple<LONG, LONG, LONG>> boxes;
    for (const DM::DMLetterInfo& info : HubLetters(page)) {
      if (info.code != ' ') boxes.emplace_back(info.code, info.left, info.top);
    }
    return boxes;
  }

  std::vector<IPage*> loaded;
};

const std::vector<std::string> kLines = {"THE QUICK BROWN FOX", "JUMPS OVER THE LAZY DOG", "AND RUNS INTO THE WOOD",
                                         "WHERE THE OWLS CALL"};

TEST_F(ImageSettingsTest, DeskewStraightensBySlopeFoundOrSetAndNotWhenOff) {
  OwnedPix skewed = Rotated(TextPage(kLines).get(), 3.0);
  Set({u"Rotation", Long(ROT_NO)});
  struct Case {
    IMG_DESKEW mode;
    double slopeDegrees;  // Slope for DSK_SET
    double left;          // degrees of skew after preprocessing
  };
  for (const Case& c : {Case{DSK_AUTO, 0, 0}, Case{DSK_SET, 3.0, 0}, Case{DSK_NO, 0, 3.0}}) {
    SCOPED_TRACE(c.mode);
    Set({u"Deskew", Long(c.mode)});
    Set({u"Slope", Long(static_cast<LONG>(std::lround(std::tan(c.slopeDegrees * M_PI / 180.0) * 1000.0)))});
    IPage* page = LoadPage(skewed.get());
    ASSERT_NEAR(SkewDegrees(page), 3.0, 0.3);
    ASSERT_EQ(page->ImagePreprocess(), S_OK);
    EXPECT_NEAR(SkewDegrees(page), c.left, 0.3);
  }
}

TEST_F(ImageSettingsTest, AutomaticRotationTurnsPagesUprightByTheirText) {
  OwnedPix upright = TextPage(kLines);
  for (int quarters : {0, 1, 2, 3}) {
    SCOPED_TRACE(quarters);
    OwnedPix turned(quarters ? pixRotateOrth(upright.get(), quarters) : pixClone(upright.get()));
    IPage* page = LoadPage(turned.get());
    ASSERT_EQ(page->ImagePreprocess(), S_OK);  // Rotation and Deskew automatic by default
    EXPECT_EQ(InfoOf(page, II_CURRENT, u"Width"), static_cast<LONG>(pixGetWidth(upright.get())));
    EXPECT_NE(Read(page).find("THE QUICK BROWN FOX"), std::string::npos);
  }
}

// Each row: settings, the page, and what the client reads: text expected in (or absent
// from) the letters.
TEST_F(ImageSettingsTest, ReadingSettingsChangeTheLettersRead) {
  const l_uint32 lightGrey = 0x96969600, red = 0xff000000, white = 0xffffff00, black = 0;
  OwnedPix grey = Coloured({"THE QUICK BROWN FOX"}, lightGrey, white);
  // A red line over a black one.
  OwnedPix redAndBlack = Coloured({"THE QUICK BROWN FOX", ""}, red, white);
  OwnedPix blackLine = Coloured({"", "JUMPS OVER THE DOG"}, black, white);
  pixRasterop(redAndBlack.get(), 0, 0, pixGetWidth(blackLine.get()), pixGetHeight(blackLine.get()), PIX_SRC & PIX_DST,
              blackLine.get(), 0, 0);
  struct Case {
    const char* what;
    std::vector<Setting> settings;
    PIX* page;
    const char* read;    // in the letters
    const char* absent;  // not in them (null: nothing checked)
  };
  const Case cases[] = {
      {"threshold below the ink", {{u"Binarization", Long(CNV_SET)}, {u"BrightnessThreshold", Long(100)}}, grey.get(), "",
       "QUICK"},
      {"threshold above the ink", {{u"BrightnessThreshold", Long(200)}}, grey.get(), "THE QUICK BROWN FOX", nullptr},
      {"darker brightness moves the threshold", {{u"BrightnessThreshold", Long(128)}, {u"Brightness", Long(10)}},
       grey.get(), "THE QUICK BROWN FOX", nullptr},
      {"standard brightness", {{u"Brightness", Long(50)}}, grey.get(), "", "QUICK"},
      {"recogniser's own thresholding", {{u"Binarization", Long(CNV_AUTO)}}, grey.get(), "THE QUICK BROWN FOX", nullptr},
      {"both inks read", {}, redAndBlack.get(), "THE QUICK BROWN FOX\nJUMPS OVER THE DOG", nullptr},
      {"red dropped out", {{u"Binarization", Long(CNV_GRAY)}}, redAndBlack.get(), "JUMPS OVER THE DOG", "QUICK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Setting& s : c.settings) Set(s);
    if (std::string(c.what) == "red dropped out") {
      ASSERT_EQ(Call(document, u"SetDropoutColorWeights", DISPATCH_METHOD, {Long(100), Long(0), Long(0)}), S_OK);
    }
    const std::string text = Read(LoadPage(c.page));
    EXPECT_NE(text.find(c.read), std::string::npos) << text;
    if (c.absent) {
      EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
    }
  }
}

TEST_F(ImageSettingsTest, InversionAndBinarizationShowInTheKeptReading) {
  const l_uint32 white = 0xffffff00, black = 0;
  OwnedPix negative = Coloured(kLines, white, black);
  // A white-on-black heading over black text on white.
  OwnedPix heading = Coloured({"ANNUAL REPORT"}, white, black);
  std::vector<std::string> lines = kLines;
  lines.insert(lines.begin(), {"", "", ""});  // room for the heading
  OwnedPix body = Coloured(lines, black, white);
  pixRasterop(body.get(), 0, 0, pixGetWidth(heading.get()), pixGetHeight(heading.get()), PIX_SRC, heading.get(), 0, 0);
  Set({u"KeepOCRImage", Flag(true)});
  IPage* plain = LoadPage(negative.get());
  Read(plain);
  EXPECT_LT(Lightness(plain, II_OCR), 100);  // read as it is: mostly black
  Set({u"Inversion", Long(INV_YES)});
  IPage* inverted = LoadPage(negative.get());
  const std::string invertedText = Read(inverted);
  EXPECT_NE(invertedText.find("THE QUICK BROWN FOX"), std::string::npos) << invertedText;
  EXPECT_GT(Lightness(inverted, II_OCR), 150);
  EXPECT_LT(Lightness(inverted, II_CURRENT), 100);  // the page image stays as it was

  Set({u"Inversion", Long(INV_NO)});
  IPage* asIs = LoadPage(body.get());
  Read(asIs);
  Set({u"Inversion", Long(INV_AUTO)});
  IPage* found = LoadPage(body.get());
  const std::string text = Read(found);
  EXPECT_NE(text.find("ANNUAL REPORT"), std::string::npos) << text;
  EXPECT_NE(text.find("THE QUICK BROWN FOX"), std::string::npos) << text;
  EXPECT_GT(Lightness(found, II_OCR), Lightness(asIs, II_OCR) + 10);  // the black heading block turned white

  // A binarised reading is kept as black and white; without KeepOCRImage the page's II_OCR
  // stays the unthresholded page.
  Set({u"Inversion", Long(INV_NO)});
  Set({u"Binarization", Long(CNV_GLOBAL)});
  IPage* binarised = LoadPage(body.get());
  Read(binarised);
  EXPECT_EQ(InfoOf(binarised, II_OCR, u"BitsPerPixel"), 1);
  Set({u"KeepOCRImage", Flag(false)});
  IPage* notKept = LoadPage(body.get());
  Read(notKept);
  EXPECT_EQ(InfoOf(notKept, II_OCR, u"BitsPerPixel"), 24);
}

// The default reading flattens the paper only where it varies: a page on even paper is read
// as it is, a page whose paper is darkened over three quarters is read with its paper made
// even (one level, lighter than the band).
TEST_F(ImageSettingsTest, OnlyPaperThatVariesIsFlattenedForReading) {
  Set({u"KeepOCRImage", Flag(true)});
  OwnedPix even = Coloured(kLines, 0, 0xffffff00);
  OwnedPix banded(pixCopy(nullptr, even.get()));
  const l_int32 width = static_cast<l_int32>(pixGetWidth(banded.get()));
  const l_int32 height = static_cast<l_int32>(pixGetHeight(banded.get()));
  OwnedPix band(pixCreate(width, height, 32));
  pixSetAllArbitrary(band.get(), 0x70707000);
  pixRasterop(banded.get(), 0, height / 4, width, height - height / 4, PIX_SRC & PIX_DST, band.get(), 0, 0);
  for (PIX* picture : {even.get(), banded.get()}) {
    IPage* page = LoadPage(picture);
    const std::string text = Read(page);
    EXPECT_NE(text.find("AND RUNS INTO THE WOOD"), std::string::npos) << text;  // in the band
    const double change = Lightness(page, II_OCR) - Lightness(page, II_CURRENT);
    if (picture == even.get()) {
      EXPECT_NEAR(change, 0, 1);
    } else {
      EXPECT_GT(change, 20);
    }
  }
}

// Readings at another resolution than the page's: the text is read and the letters' boxes
// stay in the page's pixels.
TEST_F(ImageSettingsTest, ReadingResolutionsKeepLettersInPageCoordinates) {
  OwnedPix page = TextPage({"THE QUICK BROWN FOX"});
  struct Case {
    const char* what;
    Setting setting;
    int dpiX, dpiY;
  };
  const Case cases[] = {
      {"enhanced low resolution", {u"ResEnhancement", Long(RE_AUTO)}, 150, 0},
      {"enhanced", {u"ResEnhancement", Long(RE_YES)}, 300, 0},
      {"down-sampled", {u"DownSample", Flag(true)}, 600, 0},
      {"standard fax squared", {u"FaxCorrection", Flag(true)}, 300, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnedPix scaled = AtResolution(page.get(), c.dpiX, c.dpiY);
    const auto expected = LetterBoxes([&] {
      IPage* plain = LoadPage(scaled.get());
      Read(plain);
      return plain;
    }());
    Set(c.setting);
    IPage* read = LoadPage(scaled.get());
    const std::string got = Read(read);
    EXPECT_NE(got.find("THE QUICK BROWN FOX"), std::string::npos) << got;
    const auto boxes = LetterBoxes(read);
    ASSERT_EQ(boxes.size(), expected.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_EQ(std::get<0>(boxes[i]), std::get<0>(expected[i]));
      EXPECT_NEAR(std::get<1>(boxes[i]), std::get<1>(expected[i]), 3) << i;
      EXPECT_NEAR(std::get<2>(boxes[i]), std::get<2>(expected[i]), 3) << i;
    }
    Set({c.setting.name, c.setting.value.vt == VT_BOOL ? Flag(false) : Long(RE_NO)});
  }
}

TEST_F(ImageSettingsTest, PreprocessingConvertsThePageAndDropsTheOriginalWhenAsked) {
  OwnedPix colour = Coloured(kLines, 0x20206000, 0xf0f0d000);
  Set({u"Rotation", Long(ROT_RIGHT)});
  Set({u"Deskew", Long(DSK_NO)});
  struct Case {
    IMG_CONVERSION conversion;
    bool keepOriginal;
    LONG bits;          // of the page image after preprocessing
    LONG originalWidth; // of II_ORIGINAL
  };
  const LONG width = static_cast<LONG>(pixGetWidth(colour.get())), height = static_cast<LONG>(pixGetHeight(colour.get()));
  for (const Case& c : {Case{CNV_AUTO, true, 24, width}, Case{CNV_GRAY, true, 8, width}, Case{CNV_SET, false, 1, height},
                        Case{CNV_GLOBAL, false, 1, height}}) {
    SCOPED_TRACE(c.conversion);
    Set({u"Conversion", Long(c.conversion)});
    Set({u"KeepOriginalImage", Flag(c.keepOriginal)});
    IPage* page = LoadPage(colour.get());
    ASSERT_EQ(page->ImagePreprocess(), S_OK);
    EXPECT_EQ(InfoOf(page, II_CURRENT, u"BitsPerPixel"), c.bits);
    EXPECT_EQ(InfoOf(page, II_CURRENT, u"Width"), height);  // turned a quarter
    EXPECT_EQ(InfoOf(page, II_ORIGINAL, u"Width"), c.originalWidth);
  }
}

}  // namespace
