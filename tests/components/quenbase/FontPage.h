// Pages drawn in a TrueType font (DejaVu Sans, fonts-dejavu-core), for letters beyond the
// ASCII of Leptonica's bitmap font.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "QuenbaseTestSupport.h"

namespace quenbase_test {

inline constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Lines of text in a TrueType font, 36 pixels a line, black on white, at 300 dpi.
inline OwnedPix FontPage(const std::vector<std::u16string>& lines) {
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

}  // namespace quenbase_test
