// Recognition follows the enabled languages of the session: a page of German words keeps
// its umlauts and sharp s only once German is enabled.
#include "FontPage.h"
#include "QuenbaseTestSupport.h"

namespace {

using namespace quenbase;
using namespace quenbase_test;

// Position of German in the language flags; position 0 is English, as TearDown uses it.
constexpr int kGerman = 1;

// Recognize runs a page through decoding, recognition and letter retrieval, under the languages of
// the session it is given.
class LanguageRecognition : public StartedEngine {
 protected:
  void TearDown() override {
    // The remaining flags are zero, so collection 0 goes back to English alone and the next test
    // starts from there.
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
    // The image is decoded in session 0; only this call takes the session whose languages count.
    EXPECT_EQ(kRecRecognizeW(sid, img, nullptr), REC_OK);
    REC_LETTERITEM* letters = nullptr;
    int count = 0;
    EXPECT_EQ(kRecGetLetters(img, &letters, &count), REC_OK);
    std::u16string text;
    // Codes are joined in the order the engine returns them, with no line breaks added, so the
    // tests look for single letters and not for words.
    for (int i = 0; i < count; ++i) text += static_cast<char16_t>(letters[i].info.code);
    // The letter array belongs to the caller and is released apart from the image.
    kRecFree(letters);
    EXPECT_EQ(kRecFreeImg(img), REC_OK);
    return text;
  }
};

TEST_F(LanguageRecognition, GermanLettersAreReadOnceGermanIsEnabled) {
  // The words contain each of the four letters searched for below at least once.
  OwnedPix page = FontPage({u"Gr\u00f6\u00dfe Stra\u00dfe", u"\u00dcber B\u00e4ume f\u00e4hrt", u"sch\u00f6n m\u00fcde F\u00fc\u00dfe"});
  ASSERT_TRUE(page);
  const std::u16string german = u"\u00e4\u00f6\u00fc\u00df";
  const std::u16string english = Recognize(page.get());
  // English has to miss all four letters, so the first of them that turns up fails the test.
  EXPECT_EQ(english.find_first_of(german), std::u16string::npos) << tav::ToUtf8(english);

  unsigned int flags[kLanguageCount] = {};
  // Only the German flag is set, so English is switched off.
  flags[kGerman] = 1;
  ASSERT_EQ(kRecSetLanguages(0, flags), REC_OK);
  const std::u16string read = Recognize(page.get());
  for (char16_t c : german) EXPECT_NE(read.find(c), std::u16string::npos) << tav::ToUtf8(read);
}

TEST_F(LanguageRecognition, ACollectionOfItsOwnReadsGermanWhileTheEnginesStaysEnglish) {
  OwnedPix page = FontPage({u"Gr\u00f6\u00dfe Stra\u00dfe", u"sch\u00f6n m\u00fcde F\u00fc\u00dfe"});
  ASSERT_TRUE(page);
  // 0 is the engine's own collection, so a new one must have a higher number.
  const int document = kRecCreateSettingsCollection(0);
  ASSERT_GT(document, 0);
  unsigned int flags[kLanguageCount] = {};
  flags[kGerman] = 1;
  ASSERT_EQ(kRecSetLanguages(document, flags), REC_OK);
  const std::u16string read = Recognize(page.get(), document);
  EXPECT_NE(read.find(u'\u00df'), std::u16string::npos) << tav::ToUtf8(read);
  // Read after the German page, so a language setting that leaked into collection 0 would show
  // here.
  const std::u16string english = Recognize(page.get(), 0);
  EXPECT_EQ(english.find(u'\u00df'), std::u16string::npos) << tav::ToUtf8(english);
  EXPECT_EQ(kRecDeleteSettingsCollection(document), REC_OK);
}

}  // namespace
