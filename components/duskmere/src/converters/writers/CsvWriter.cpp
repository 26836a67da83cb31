/*
 * Gathers the rows of all pages in one UTF-8 string, then encodes and writes it in a single step.
 * Each page's blocks are walked twice: first to collect the text of table cells, then to put out
 * rows in block order, a table at its first block and other text line by line. Every field passes
 * through AppendField, which decides on the quotes.
 */
#include "CsvWriter.h"

#include <algorithm>

#include "PageLayout.h"
#include "TextEncoder.h"

namespace duskmere::writers {
namespace {

// The index is checked before it is used, as -1 stands for no zone. A table zone without cells
// does not count as a table, so its lines come out as ordinary rows.
bool IsTable(const PageView& page, int32_t zone) {
  return zone >= 0 && static_cast<size_t>(zone) < page.zones.size() &&
         (page.zones[static_cast<size_t>(zone)].type & kZoneTable) != 0 &&
         !page.zones[static_cast<size_t>(zone)].cells.empty();
}

void AppendWords(const LayoutLine& line, std::string& text) {
  for (const LayoutWord& word : line.words) {
    // The space depends on the text so far, so lines of one cell join up: "Net" and then "total"
    // give "Net total".
    if (!text.empty()) text += ' ';
    text += word.text;
  }
}

}  // namespace

WriteResult CsvWriter::WriteTo(OutputFile& out, const WriteJob& job) const {
  // An empty separator would run the fields of a row together, so it is refused before anything is
  // written.
  if (job.options.csvSeparator.empty()) return WriteResult::Fail(E_INVALIDARG, "the CSV separator is empty");
  std::string separator = tav::ToUtf8(job.options.csvSeparator);
  std::string text;
  for (const PageView* page : job.pages) WritePage(*page, job, separator, text);
  return out.Write(TextEncoder::Encode(std::move(text), job.options.encoding));
}

void CsvWriter::WritePage(const PageView& page, const WriteJob& job, const std::string& separator,
                          std::string& text) {
  PageLayout layout(page);
  // The text of every table cell of the page, by zone and cell index.
  std::vector<std::vector<std::string>> cells(page.zones.size());
  for (size_t z = 0; z < page.zones.size(); ++z) cells[z].resize(page.zones[z].cells.size());
  // A zone's text may be spread over several blocks, so all of it is collected before the first
  // table row is written.
  for (const LayoutBlock& block : layout.Blocks()) {
    if (!IsTable(page, block.zone)) continue;
    for (const LayoutLine& line : block.lines) {
      auto& zoneCells = cells[static_cast<size_t>(block.zone)];
      if (line.cell >= 0 && static_cast<size_t>(line.cell) < zoneCells.size()) {
        AppendWords(line, zoneCells[static_cast<size_t>(line.cell)]);
      }
    }
  }
  std::vector<bool> written(page.zones.size(), false);
  for (const LayoutBlock& block : layout.Blocks()) {
    if (!IsTable(page, block.zone)) {
      for (const LayoutLine& line : block.lines) AppendLineRow(line, job, separator, text);
      continue;
    }
    auto zone = static_cast<size_t>(block.zone);
    // Later blocks of the same zone find the flag set and do not repeat the table.
    if (!written[zone]) WriteTable(page.zones[zone], cells[zone], job, separator, text);
    written[zone] = true;
    // Lines of the zone outside its cells follow the table, a row each.
    for (const LayoutLine& line : block.lines) {
      if (line.cell < 0 || static_cast<size_t>(line.cell) >= cells[zone].size()) {
        AppendLineRow(line, job, separator, text);
      }
    }
  }
}

void CsvWriter::WriteTable(const ZoneView& zone, const std::vector<std::string>& cells, const WriteJob& job,
                           const std::string& separator, std::string& text) {
  int32_t columns = 0;
  int32_t rows = 0;
  for (const CellView& cell : zone.cells) {
    // Last columns and rows are inclusive and count from zero, so a cell ending in column 2 makes
    // three columns.
    columns = std::max(columns, cell.lastColumn + 1);
    rows = std::max(rows, cell.lastRow + 1);
  }
  std::vector<const std::string*> row(static_cast<size_t>(columns));
  for (int32_t r = 0; r < rows; ++r) {
    std::fill(row.begin(), row.end(), nullptr);
    for (size_t c = 0; c < zone.cells.size(); ++c) {
      const CellView& cell = zone.cells[c];
      // A cell is placed only where it starts. One spanning columns 0 and 1 fills the first field;
      // the second stays null and comes out empty, so every row has the same number of fields.
      if (cell.firstRow == r && cell.firstColumn >= 0 && cell.firstColumn < columns) {
        row[static_cast<size_t>(cell.firstColumn)] = &cells[c];
      }
    }
    for (size_t c = 0; c < row.size(); ++c) {
      if (c > 0) text += separator;
      AppendField(row[c] ? std::string_view(*row[c]) : std::string_view(), separator, text);
    }
    text += job.options.lineSeparator;
  }
}

void CsvWriter::AppendLineRow(const LayoutLine& line, const WriteJob& job, const std::string& separator,
                              std::string& text) {
  std::string row;
  // The whole line is a single field, so a separator inside it leads to quotes and not to more
  // columns.
  AppendWords(line, row);
  AppendField(row, separator, text);
  text += job.options.lineSeparator;
}

void CsvWriter::AppendField(std::string_view field, const std::string& separator, std::string& text) {
  // With a comma as separator, abc stays bare, a,b becomes "a,b" and a"b becomes "a""b".
  bool quote = field.find(separator) != std::string_view::npos || field.find_first_of("\"\r\n") != std::string_view::npos;
  if (!quote) {
    text += field;
    return;
  }
  text += '"';
  // Going byte by byte is fine in UTF-8, where the quote's byte never occurs inside a longer
  // character.
  for (char c : field) {
    if (c == '"') text += '"';
    text += c;
  }
  text += '"';
}

}  // namespace duskmere::writers
