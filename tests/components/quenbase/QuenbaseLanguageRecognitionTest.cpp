// Recognition follows the enabled languages of the session: a page of German words keeps
// its umlauts and sharp s only once German is enabled.
#include <ft2build.h>
#include FT_FREETYPE_H

#include "QuenbaseTestSupport.h"

namespace {

using namespace quenbase;
using namespace quenbase_test;

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kGerman = 1;

// Lines of text in a TrueType font, 36 pixels a line, black on white, at 300 dpi.
OwnedPix FontPage(const std::vector<std::u16string>& lines) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) return nullptr;
  if (FT_New_Face(library, kFont, 0, &face) != 0) {
    FT_Done_FreeType(library);
    return nullptr;
  }
  FT_Set_Pixel_Sizes(face, 0, 36);
  const int lineHeight = 60, margin = 30;
  OwnedPix page(pixCreate(1200, margin * 2 + lineHeight * static_cast<int>(lines.size()), 8));
  pixSetAll(page.get());
  for (size_t line = 0; line < lines.size(); ++line) {
    int x = margin;
    const int baseline = margin + 44 + lineHeight * static_cast<int>(line);
    for (char16_t c : lines[line]) {
      if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
      const FT_Bitmap& glyph = face->glyph->bitmap;
      for (unsigned row = 0; row < glyph.rows; ++row)
        for (unsigned column = 0; column < glyph.width; ++column) {
          const int px = x + face->glyph->bitmap_left + static_cast<int>(column);
          const int py = baseline - face->glyph->bitmap_top + static_cast<int>(row);
          const unsigned char ink = glyph.buffer[row * static_cast<unsigned>(glyph.pitch) + column];
          if (ink > 0 && px >= 0 && py >= 0 && px < 1200) pixSetPixel(page.get(), px, py, 255 - ink);
        }
      x += static_cast<int>(face->glyph->advance.x >> 6);
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  pixSetResolution(page.get(), 300, 300);
  return page;
}

class LanguageRecognition : public StartedEngine {
 protected:
  void TearDown() override {
    unsigned int english[kLanguageCount] = {1};
    kRecSetLanguages(0, english);
    StartedEngine::TearDown();
  }
  // The recognised letters of a page.
  std::u16string Recognize(PIX* pix, int sid = 0) {
    l_uint8* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(pixWriteMemPng(&data, &size, pix, 0.0f), 0);
    HIMG img = nullptr;
    EXPECT_EQ(kRecDecodeImgM(0, data, size, &img), REC_OK);
    lept_free(data);
    EXPECT_EQ(kRecRecognizeW(sid, img, nullptr), REC_OK);
    REC_LETTERITEM* letters = nullptr;
    int count = 0;
    EXPECT_EQ(kRecGetLetters(img, &letters, &count), REC_OK);
    std::u16string text;
    for (int i = 0; i < count; ++i) text += static_cast<char16_t>(letters[i].info.code);
    kRecFree(letters);
    EXPECT_EQ(kRecFreeImg(img), REC_OK);
    return text;
  }
};

TEST_F(LanguageRecognition, GermanLettersAreReadOnceGermanIsEnabled) {
  OwnedPix page = FontPage({u"Gr\u00f6\u00dfe Stra\u00dfe", u"\u00dcber B\u00e4ume f\u00e4hrt", u"sch\u00f6n m\u00fcde F\u00fc\u00dfe"});
  ASSERT_TRUE(page);
  const std::u16string german = u"\u00e4\u00f6\u00fc\u00df";
  const std::u16string english = Recognize(page.get());
  EXPECT_EQ(english.find_first_of(german), std::u16string::npos) << tav::ToUtf8(english);

  unsigned int flags[kLanguageCount] = {};
  flags[kGerman] = 1;
  ASSERT_EQ(kRecSetLanguages(0, flags), REC_OK);
  const std::u16string read = Recognize(page.get());
  for (char16_t c : german) EXPECT_NE(read.find(c), std::u16string::npos) << tav::ToUtf8(read);
}

TEST_F(LanguageRecognition, ACollectionOfItsOwnReadsGermanWhileTheEnginesStaysEnglish) {
  OwnedPix page = FontPage({u"Gr\u00f6\u00dfe Stra\u00dfe", u"sch\u00f6n m\u00fcde F\u00fc\u00dfe"});
  ASSERT_TRUE(page);
  const int document = kRecCreateSettingsCollection(0);
  ASSERT_GT(document, 0);
  unsigned int flags[kLanguageCount] = {};
  flags[kGerman] = 1;
  ASSERT_EQ(kRecSetLanguages(document, flags), REC_OK);
  const std::u16string read = Recognize(page.get(), document);
  EXPECT_NE(read.find(u'\u00df'), std::u16string::npos) << tav::ToUtf8(read);
  const std::u16string english = Recognize(page.get(), 0);
  EXPECT_EQ(english.find(u'\u00df'), std::u16string::npos) << tav::ToUtf8(english);
  EXPECT_EQ(kRecDeleteSettingsCollection(document), REC_OK);
}

}  // namespace
