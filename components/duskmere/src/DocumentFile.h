// The hub's document file: one SQLite database holding a hub document (meta, pages, client
// data, zones, letters), written in one transaction into "<file>.tmp" and renamed over the
// file, so that a failed save leaves the old file as it was.
//
// Schema (format 1):
//   meta(key TEXT PRIMARY KEY, value BLOB): "format", "title", "subject", "author", "manager",
//     "company", "category", "keywords", "comments", "thumbnail" (the 24-byte record and the
//     colour), "active_page" (page id, 0 none), "next_page_id", "modified_time" (seconds)
//   pages(id INTEGER PRIMARY KEY, position, state, width, height, dpix, dpiy, note TEXT,
//     origin TEXT, origin_page, original BLOB, current BLOB, ocr BLOB, stats BLOB,
//     preprocess BLOB, lines BLOB): current and original = the engine's stored variants (PNG,
//     TIFF G4 at 1 bpp; kRecEncodeImgM); the black-and-white, OCR and thumbnail variants are
//     made again from the current one; ocr, preprocess and lines stay NULL for now
//   clientdata(owner INTEGER (0 document, else page id), key TEXT, name TEXT, seq INTEGER,
//     data BLOB, PRIMARY KEY(owner, key, name)); seq keeps the walk order
//   zones, zone_rect, table_grid, table_cell, letters, form_field: see PageResults.h
#pragma once

#include <string>

#include "DMDocument.h"

namespace duskmere {

class DocumentFile {
 public:
  static constexpr long long kFormat = 1;

  // Raises "BeginSave" ("FileName") on the document's environment, writes the file, makes
  // it the document's file name, clears the modified flag and the undo history, then raises
  // "EndSave". Nothing changes when writing fails.
  static HRESULT Save(DM::IDMDocument* document, const std::u16string& path);
  // Makes a new hub document of manager on environment from the file, bound to sid, raises
  // "NewPage" for each page and "EndLoad" ("Document": the new document). A missing file:
  // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); a file that is no hub document file (or is
  // damaged): DM_E_BADDOCUMENTFILE; a later format: DM_E_DOCUMENTVERSION. Nothing is made
  // and nothing raised when reading fails.
  static HRESULT Open(DM::IDMDocManager* manager, DM::IP<DM::IDuskmere> environment, int sid,
                      const std::u16string& path, DM::IP<DM::IDMDocument>& document);
};

}  // namespace duskmere
