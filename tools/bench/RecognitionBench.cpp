// Times the recognition of 8 pages on 8 threads against the same 8 pages one after another
// in one thread, with the recognisers already started (the pool is warmed first).
//
//   recognition_bench [pages] [lines per page]
//
// Run it with OMP_THREAD_LIMIT unset to see the engine's own setting, or with a larger
// value to see what many OpenMP threads per recognition cost.
#include <leptonica/allheaders.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Quenbase.h"

namespace {

using namespace quenbase;
using Clock = std::chrono::steady_clock;

const char* const kWords[] = {"engine", "page",  "letter", "zone",   "recognition", "thread", "image",
                              "file",   "words", "line",   "result", "quality",     "paper",  "scanner"};

// A page of text lines in Leptonica's bitmap font, twice its size, at 300 dpi.
HIMG MakePage(int page, int lines) {
  L_BMF* font = bmfCreate(nullptr, 10);
  int lineHeight = font->lineheight + 8;
  PIX* pix = pixCreate(1300, lineHeight * lines + 40, 1);
  for (int line = 0; line < lines; ++line) {
    std::string text;
    for (int w = 0; w < 9; ++w) text += std::string(kWords[(page * 7 + line * 3 + w * 5) % std::size(kWords)]) + " ";
    l_int32 width = 0, overflow = 0;
    pixSetTextline(pix, font, text.c_str(), 1, 20, 30 + lineHeight * line, &width, &overflow);
  }
  bmfDestroy(&font);
  PIX* scaled = pixScaleBinary(pix, 2.0f, 2.0f);
  pixDestroy(&pix);
  pixSetResolution(scaled, 300, 300);
  l_uint8* data = nullptr;
  size_t size = 0;
  pixWriteMemPng(&data, &size, scaled, 0.0f);
  pixDestroy(&scaled);
  HIMG img = nullptr;
  if (kRecDecodeImgM(0, data, size, &img) != REC_OK) std::exit(1);
  lept_free(data);
  return img;
}

void Recognize(HIMG img) {
  RECERR rc = kRecRecognizeW(0, img, nullptr);
  if (rc != REC_OK) {
    std::fprintf(stderr, "recognition failed: 0x%08X\n", static_cast<unsigned>(rc));
    std::exit(1);
  }
}

double Parallel(const std::vector<HIMG>& pages) {
  Clock::time_point start = Clock::now();
  std::vector<std::thread> threads;
  for (HIMG img : pages) threads.emplace_back(Recognize, img);
  for (std::thread& t : threads) t.join();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Sequential(const std::vector<HIMG>& pages) {
  Clock::time_point start = Clock::now();
  for (HIMG img : pages) Recognize(img);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 8;
  int lines = argc > 2 ? std::atoi(argv[2]) : 30;
  if (kRecInitW(u"Bench", u"Recognition") != REC_OK) return 1;
  std::vector<HIMG> pages;
  for (int i = 0; i < count; ++i) pages.push_back(MakePage(i, lines));
  Parallel(pages);  // starts one recogniser per page
  double sequential = Sequential(pages);
  double parallel = Parallel(pages);
  const char* limit = std::getenv("OMP_THREAD_LIMIT");
  std::printf("%d pages of %d lines, OMP_THREAD_LIMIT=%s, %u cores\n", count, lines, limit ? limit : "(unset)",
              std::thread::hardware_concurrency());
  std::printf("in a row:   %.2f s\non %d threads: %.2f s\nspeed-up:   %.1f\n", sequential, count, parallel,
              sequential / parallel);
  for (HIMG img : pages) kRecFreeImg(img);
  kRecQuit();
  return 0;
}
