// Writes the sample pages of samples/: text drawn in Leptonica's bitmap font, scaled to twice
// its size, at 300 dpi, with the expected text beside each image; with --a4, COUNT full A4
// pages of text for the recognition benchmark (page-N.png and page-N.txt); with --pdf, those
// pages and also one PDF document of them all (document.pdf, its images G4-encoded at 300 dpi);
// with --blocks, one A4 page of eight blocks of text, two columns of four (blocks.png and
// blocks.txt, the text column by column).
//   MakeSamples <folder>
//   MakeSamples --a4 <folder> <count>
//   MakeSamples --pdf <folder> <count>
//   MakeSamples --blocks <folder>
#include <allheaders.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

PIX* TextPage(const Lines& lines) {
  L_BMF* font = bmfCreate(nullptr, 10);
  const int lineHeight = font->lineheight + 6;
  int width = 40;
  for (const std::string& line : lines) {
    l_int32 lineWidth = 0;
    bmfGetStringWidth(font, line.c_str(), &lineWidth);
    if (lineWidth + 40 > width) width = lineWidth + 40;
  }
  PIX* page = pixCreate(width, lineHeight * static_cast<int>(lines.size()) + 30, 1);
  for (size_t i = 0; i < lines.size(); ++i) {
    l_int32 drawn = 0, overflow = 0;
    pixSetTextline(page, font, lines[i].c_str(), 1, 20,
                   15 + font->baselinetab[93] + lineHeight * static_cast<int>(i), &drawn, &overflow);
  }
  bmfDestroy(&font);
  PIX* scaled = pixScaleBinary(page, 2.0f, 2.0f);
  pixDestroy(&page);
  pixSetResolution(scaled, 300, 300);
  return scaled;
}

bool WriteText(const std::string& path, const std::vector<Lines>& pages) {
  std::ofstream out(path, std::ios::binary);
  for (size_t p = 0; p < pages.size(); ++p) {
    if (p) out << '\f';
    for (const std::string& line : pages[p]) out << line << '\n';
  }
  return static_cast<bool>(out);
}

// Lines of an A4 page of prose, different on every page: 2480 pixels wide at 300 dpi holds
// about 55 characters of the doubled bitmap font, and 3508 pixels about 45 lines.
Lines A4Lines(int page) {
  static const char* const kWords[] = {
      "recognition", "engine", "document", "page", "converter", "workflow", "image", "letter", "zone",
      "settings", "language", "dictionary", "scanner", "output", "quality", "reading", "the", "of",
      "and", "with", "for", "every", "small", "clear", "text", "line", "word", "number", "field", "table"};
  constexpr int kCount = sizeof kWords / sizeof kWords[0];
  Lines lines;
  unsigned seed = 2654435761u * static_cast<unsigned>(page + 1);
  for (int line = 0; line < 44; ++line) {
    std::string text;
    while (text.size() < 48) {
      seed = seed * 1103515245u + 12345u;
      if (!text.empty()) text += ' ';
      text += kWords[(seed >> 16) % kCount];
    }
    lines.push_back(text);
  }
  return lines;
}

// Eight blocks of nine lines of about 22 letters, two columns of four, apart by wide gaps.
int WriteBlocksPage(const std::string& folder) {
  const Lines prose = A4Lines(100);
  PIX* page = pixCreate(2480, 3508, 1);
  Lines all;
  for (int block = 0; block < 8; ++block) {
    Lines lines;
    for (int line = 0; line < 9; ++line) {
      const std::string& source = prose[static_cast<size_t>(block * 5 + line) % prose.size()];
      const size_t cut = source.rfind(' ', 22);
      lines.push_back(source.substr(0, cut == std::string::npos ? 22 : cut));
    }
    all.insert(all.end(), lines.begin(), lines.end());
    PIX* text = TextPage(lines);
    const int x = block < 4 ? 60 : 1340, y = 60 + (block % 4) * 850;
    pixRasterop(page, x, y, pixGetWidth(text), pixGetHeight(text), PIX_SRC, text, 0, 0);
    pixDestroy(&text);
  }
  pixSetResolution(page, 300, 300);
  const std::string name = folder + "/blocks";
  const bool ok = pixWrite((name + ".png").c_str(), page, IFF_PNG) == 0 && WriteText(name + ".txt", {all});
  pixDestroy(&page);
  if (!ok) std::fprintf(stderr, "MakeSamples: cannot write %s\n", name.c_str());
  return ok ? 0 : 1;
}

int WriteA4Pages(const std::string& folder, int count) {
  for (int i = 0; i < count; ++i) {
    const Lines lines = A4Lines(i);
    PIX* text = TextPage(lines);
    PIX* page = pixCreate(2480, 3508, 1);
    pixRasterop(page, 60, 60, pixGetWidth(text), pixGetHeight(text), PIX_SRC, text, 0, 0);
    pixSetResolution(page, 300, 300);
    const std::string name = folder + "/page-" + std::to_string(i);
    const bool ok = pixWrite((name + ".png").c_str(), page, IFF_PNG) == 0 && WriteText(name + ".txt", {lines});
    pixDestroy(&text);
    pixDestroy(&page);
    if (!ok) {
      std::fprintf(stderr, "MakeSamples: cannot write %s\n", name.c_str());
      return 1;
    }
  }
  return 0;
}

int WriteA4Document(const std::string& folder, int count) {
  if (WriteA4Pages(folder, count) != 0) return 1;
  PIXA* pages = pixaCreate(count);
  for (int i = 0; i < count; ++i) {
    PIX* page = pixRead((folder + "/page-" + std::to_string(i) + ".png").c_str());
    if (page) pixaAddPix(pages, page, L_INSERT);
  }
  const std::string name = folder + "/document.pdf";
  const bool ok = pixaGetCount(pages) == count &&
                  pixaConvertToPdf(pages, 300, 1.0f, L_G4_ENCODE, 0, nullptr, name.c_str()) == 0;
  pixaDestroy(&pages);
  if (!ok) std::fprintf(stderr, "MakeSamples: cannot write %s\n", name.c_str());
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--a4") return WriteA4Pages(argv[2], std::atoi(argv[3]));
  if (argc == 3 && std::string(argv[1]) == "--blocks") return WriteBlocksPage(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "--pdf") return WriteA4Document(argv[2], std::atoi(argv[3]));
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeSamples <folder> | MakeSamples --a4|--pdf <folder> <count> | MakeSamples --blocks <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  const Lines page = {"Tavrelix reads this sample page.", "It holds three short lines of text,",
                      "drawn at 300 dots per inch."};
  const std::vector<Lines> twoPages = {{"This is the first page", "of a two page TIFF file."},
                                       {"The second page follows", "with two lines as well."}};
  PIX* single = TextPage(page);
  bool ok = pixWrite((folder + "/page.png").c_str(), single, IFF_PNG) == 0;
  pixDestroy(&single);
  ok = ok && WriteText(folder + "/page.txt", {page});
  const std::string tiff = folder + "/two-pages.tif";
  for (size_t i = 0; ok && i < twoPages.size(); ++i) {
    PIX* pix = TextPage(twoPages[i]);
    ok = pixWriteTiff(tiff.c_str(), pix, IFF_TIFF_G4, i == 0 ? "w" : "a") == 0;
    pixDestroy(&pix);
  }
  ok = ok && WriteText(folder + "/two-pages.txt", twoPages);
  if (!ok) std::fprintf(stderr, "MakeSamples: cannot write the samples into %s\n", folder.c_str());
  return ok ? 0 : 1;
}
