// Damaged image data never crashes the engine: the committed damaged files, and a corpus of
// pictures of every format the engine reads cut short and with bytes overwritten, each answer
// a result code (run under the sanitizers, this is the corpus run for image decoding).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "QuenbaseTestSupport.h"

namespace {

using namespace quenbase_test;
using namespace quenbase;

class DamagedImagesTest : public StartedEngine {
 protected:
  // Opens and loads every page of a file; the first failure, or REC_OK.
  static RECERR OpenAndLoad(const std::string& path) {
    HIMGFILE file = nullptr;
    RECERR rc = kRecOpenImgFileW(Wide(path).c_str(), &file, IMGF_READ, FF_SIZE);
    if (rc != REC_OK) return rc;
    int count = 0;
    // If the count fails, the loop is skipped and the file is still closed below before the code
    // is returned.
    rc = kRecGetImgFilePageCount(file, &count);
    for (int page = 0; rc == REC_OK && page < count; ++page) {
      HIMG img = nullptr;
      rc = kRecLoadImg(0, file, &img, page);
      if (rc == REC_OK) kRecFreeImg(img);
    }
    kRecCloseImgFile(file);
    return rc;
  }
};

TEST_F(DamagedImagesTest, TheDamagedFixturesAnswerErrors) {
  const std::filesystem::path folder = std::filesystem::path(TAV_TEST_DATA) / "quenbase" / "damaged";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Notes kept beside the fixtures are not images and must not be counted.
    if (entry.path().extension() == ".md") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    // Errors are negative and REC_OK is not, so a damaged file that loads without complaint fails
    // here.
    EXPECT_LT(OpenAndLoad(entry.path().string()), 0);
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HIMG img = nullptr;
    // The same bytes once more through the decoder for memory, which must also leave the handle
    // null.
    EXPECT_LT(kRecDecodeImgM(0, bytes.data(), bytes.size(), &img), 0);
    EXPECT_EQ(img, nullptr);
  }
  // Keeps an empty or incomplete folder from passing. Adding a fixture means changing this number.
  EXPECT_EQ(files, 7);
}

TEST_F(DamagedImagesTest, PicturesCutShortOrOverwrittenGiveResultCodes) {
  OwnedPix colour = Picture(40, 30, 32, 150);
  // Group 4 compression stores black and white only, so it needs a picture of its own.
  OwnedPix bw = Picture(40, 30, 1, 300);
  struct Format {
    PIX* picture;
    int iff;
  };
  for (Format f : {Format{colour.get(), IFF_PNG}, Format{colour.get(), IFF_JFIF_JPEG}, Format{colour.get(), IFF_BMP},
                   Format{colour.get(), IFF_TIFF_LZW}, Format{bw.get(), IFF_TIFF_G4}, Format{colour.get(), IFF_GIF},
                   Format{colour.get(), IFF_PNM}, Format{colour.get(), IFF_WEBP}}) {
    SCOPED_TRACE(f.iff);
    l_uint8* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(pixWriteMem(&data, &size, f.picture, f.iff), 0);
    // Copied so that Leptonica's buffer can be freed at once.
    const std::vector<BYTE> whole(data, data + size);
    lept_free(data);
    std::vector<std::vector<BYTE>> damaged;
    // At most 24 cuts whatever the size: 2400 bytes give a step of 101 and cuts at 0, 101 and so
    // on up to 2323. The first one is an empty input.
    for (size_t cut = 0; cut < whole.size(); cut += 1 + whole.size() / 24) damaged.emplace_back(whole.begin(), whole.begin() + cut);
    // The first eight bytes stay whole, so a PNG keeps its signature and the damage reaches the
    // decoder behind it.
    for (size_t at = 8; at < whole.size(); at += 1 + whole.size() / 24) {
      std::vector<BYTE> flipped = whole;
      // XOR with a value other than zero changes every byte it touches, and the bound stops it at
      // the end of the data.
      for (size_t i = at; i < std::min(at + 4, flipped.size()); ++i) flipped[i] ^= 0xA5;
      damaged.push_back(std::move(flipped));
    }
    for (const std::vector<BYTE>& bytes : damaged) {
      HIMG img = nullptr;
      const RECERR rc = kRecDecodeImgM(0, bytes.data(), bytes.size(), &img);
      // Damage does not always prevent decoding. A picture that is accepted must then be a usable
      // one, and it has to be freed here.
      if (rc == REC_OK) {
        IMG_INFO info{};
        EXPECT_EQ(kRecGetImgInfo(0, img, II_CURRENT, &info), REC_OK);
        kRecFreeImg(img);
      } else {
        EXPECT_LT(rc, 0);
        EXPECT_EQ(img, nullptr);
      }
    }
  }
}

}  // namespace
