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

#include "Quenbase.h"
#include "tav/win32.h"

namespace quenbase_test {

struct PixFree {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using OwnedPix = std::unique_ptr<PIX, PixFree>;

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

}  // namespace quenbase_test
