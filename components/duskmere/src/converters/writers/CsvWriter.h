// "CSV": each table zone as rows of its grid (a merged cell's text in its first row and
// column), every other zone one row per line; fields quoted as RFC 4180 does.
#pragma once

#include <string>
#include <vector>

#include "Writer.h"

namespace duskmere::writers {

struct LayoutLine;

class CsvWriter final : public Writer {
 protected:
  WriteResult WriteTo(OutputFile& out, const WriteJob& job) const override;

 private:
  static void WritePage(const PageView& page, const WriteJob& job, const std::string& separator, std::string& text);
  static void WriteTable(const ZoneView& zone, const std::vector<std::string>& cells, const WriteJob& job,
                         const std::string& separator, std::string& text);
  static void AppendLineRow(const LayoutLine& line, const WriteJob& job, const std::string& separator,
                            std::string& text);
  static void AppendField(std::string_view field, const std::string& separator, std::string& text);
};

}  // namespace duskmere::writers
