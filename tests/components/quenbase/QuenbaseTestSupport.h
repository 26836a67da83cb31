// What the engine's component tests share: a started engine, a private folder for files
// the tests write, and Leptonica pictures.
#pragma once

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <algorithm>

#include "Quenbase.h"
#include "tav/win32.h"

namespace quenbase_test {

struct PixFree {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using OwnedPix = std::unique_ptr<PIX, PixFree>;

// A new engine image holding a picture (through its PNG form); null when that fails.
inline HIMG EngineImageOf(PIX* pix) {
  l_uint8* data = nullptr;
  size_t size = 0;
  if (pixWriteMemPng(&data, &size, pix, 0.0f) != 0) return nullptr;
  HIMG img = nullptr;
  if (kRecDecodeImgM(0, data, size, &img) != quenbase::REC_OK) img = nullptr;
  lept_free(data);
  return img;
}

// A picture of the given size, depth and resolution: white, with a black bar across the
// top quarter (so pictures can be told apart and thresholds have something to find).
inline OwnedPix Picture(int width, int height, int depth, int dpi) {
  OwnedPix pix(pixCreate(width, height, depth));
  BOX* bar = boxCreate(0, 0, width, height / 4);
  if (depth == 1) {
    pixSetInRect(pix.get(), bar);  // 1 is black
  } else {
    pixSetAll(pix.get());
    pixClearInRect(pix.get(), bar);
  }
  boxDestroy(&bar);
  pixSetResolution(pix.get(), dpi, dpi);
  return pix;
}

// A folder of its own for each test, removed with it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = std::filesystem::temp_directory_path() / "quenbase-test-XXXXXX";
    m_path = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

inline std::u16string Wide(const std::string& text) { return tav::ToUtf16(text); }

// The engine started for the test and stopped after it.
class StartedEngine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(kRecInitW(u"Maker", u"Product"), quenbase::REC_OK); }
  void TearDown() override { EXPECT_EQ(kRecQuit(), quenbase::REC_OK); }

  TempFolder m_folder;
};

// A started engine with engine images made from Leptonica pictures, freed after the test.
class EngineImages : public StartedEngine {
 protected:
  void TearDown() override {
    for (HIMG img : m_images) kRecFreeImg(img);
    StartedEngine::TearDown();
  }
  HIMG Load(PIX* pix) {
    l_uint8* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(pixWriteMemPng(&data, &size, pix, 0.0f), 0);
    HIMG img = nullptr;
    EXPECT_EQ(kRecDecodeImgM(0, data, size, &img), quenbase::REC_OK);
    lept_free(data);
    m_images.push_back(img);
    return img;
  }
  static IMG_INFO Info(HIMG img) {
    IMG_INFO info{};
    EXPECT_EQ(kRecGetImgInfo(0, img, quenbase::II_CURRENT, &info), quenbase::REC_OK);
    return info;
  }
  static OwnedPix Current(HIMG img) {
    void* block = nullptr;
    size_t size = 0;
    EXPECT_EQ(kRecEncodeImgM(0, img, quenbase::II_CURRENT, &block, &size), quenbase::REC_OK);
    OwnedPix pix(pixReadMem(static_cast<const l_uint8*>(block), size));
    kRecFree(block);
    return pix;
  }
  std::vector<HIMG> m_images;
};

}  // namespace quenbase_test

namespace quenbase_test {

// A page of text lines in Leptonica's bitmap font, drawn black on white and scaled to twice
// its size (capitals about 40 pixels high), at 300 dpi; depth 32 gives it in colour, fore
// and back being Leptonica RGB pixels.
inline OwnedPix TextPage(const std::vector<std::string>& lines, int depth = 1, l_uint32 fore = 0x00000000,
                         l_uint32 back = 0xffffff00) {
  L_BMF* font = bmfCreate(nullptr, 10);
  int lineHeight = font->lineheight + 6;
  int width = 40;
  for (const std::string& line : lines) {
    l_int32 lineWidth = 0;
    bmfGetStringWidth(font, line.c_str(), &lineWidth);
    width = std::max(width, lineWidth + 40);
  }
  OwnedPix page(pixCreate(width, lineHeight * static_cast<int>(lines.size()) + 30, 1));
  for (size_t i = 0; i < lines.size(); ++i) {
    l_int32 drawn = 0, overflow = 0;
    pixSetTextline(page.get(), font, lines[i].c_str(), 1, 20, 15 + font->baselinetab[93] + lineHeight * static_cast<int>(i),
                   &drawn, &overflow);
  }
  bmfDestroy(&font);
  OwnedPix scaled(pixScaleBinary(page.get(), 2.0f, 2.0f));
  if (depth != 1) scaled.reset(pixConvert1To32(nullptr, scaled.get(), back, fore));
  pixSetResolution(scaled.get(), 300, 300);
  return scaled;
}

}  // namespace quenbase_test
