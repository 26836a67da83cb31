#include "ZoneFile.h"

#include <cerrno>
#include <fstream>
#include <sstream>

namespace duskmere {
namespace {

constexpr const char* kHeader = "TAVRELIX-ZONES 1";
constexpr HRESULT kBad = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

// A text between double quotes on one line: a quote and a backslash get a backslash before
// them, a line feed and a carriage return are written as \n and \r.
std::string Quote(const std::u16string& text) {
  std::string out = "\"";
  for (char c : tav::ToUtf8(text)) {
    if (c == '\n' || c == '\r') {
      out += c == '\n' ? "\\n" : "\\r";
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool Unquote(std::istream& in, std::u16string& text) {
  in >> std::ws;
  if (in.get() != '"') return false;
  std::string out;
  for (int c = in.get(); c != EOF; c = in.get()) {
    if (c == '"') {
      text = tav::ToUtf16(out);
      return true;
    }
    if (c == '\\') {
      c = in.get();
      if (c == 'n' || c == 'r') c = c == 'n' ? '\n' : '\r';
    }
    if (c == EOF) return false;
    out += static_cast<char>(c);
  }
  return false;
}

HRESULT FileError() { return HRESULT_FROM_WIN32(tav::Win32ErrorFromErrno(errno ? errno : EIO)); }

}  // namespace

HRESULT ZoneFile::Save(const std::u16string& path, const std::vector<ZoneData>& zones,
                       const std::vector<std::u16string>* fields, const std::string& extra) {
  std::ostringstream out;
  out << kHeader << "\n";
  if (!extra.empty()) out << extra << "\n";
  for (size_t i = 0; i < zones.size(); ++i) {
    const ZoneData& z = zones[i];
    out << "zone " << z.type << ' ' << z.module << ' ' << z.filling << ' ' << z.filter << ' ' << z.checkFlags << ' '
        << Quote(z.section) << "\n";
    if (fields && i < fields->size() && !(*fields)[i].empty()) out << "field " << Quote((*fields)[i]) << "\n";
    {
      std::lock_guard guard(z.shape->lock);
      for (const RECT& r : z.shape->region.Rects())
        out << "rect " << r.left << ' ' << r.top << ' ' << r.right << ' ' << r.bottom << "\n";
    }
    if (!z.table) continue;
    out << "grid " << z.table->widths.size() << ' ' << z.table->heights.size() << "\ncolw";
    for (LONG w : z.table->widths) out << ' ' << w;
    out << "\nrowh";
    for (LONG h : z.table->heights) out << ' ' << h;
    out << "\nborder " << z.tableBorder << ' ' << z.cellBorder << "\n";
    for (const TableCellData& c : z.table->cells)
      out << "cell " << c.c0 << ' ' << c.c1 << ' ' << c.r0 << ' ' << c.r1 << ' ' << c.type << "\n";
  }
  errno = 0;
  std::ofstream file(tav::ToUtf8(path), std::ios::binary | std::ios::trunc);
  if (!file) return FileError();
  file << out.str();
  file.close();
  return file ? S_OK : FileError();
}

HRESULT ZoneFile::Load(const std::u16string& path, std::vector<ZoneData>& zones, std::vector<std::u16string>* fields,
                       std::string* form) {
  errno = 0;
  std::ifstream file(tav::ToUtf8(path), std::ios::binary);
  if (!file) return FileError();
  std::string line;
  if (!std::getline(file, line) || line != kHeader) return kBad;
  if (form) form->clear();
  std::vector<ZoneData> read;
  std::vector<std::u16string> names;
  while (std::getline(file, line)) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "FORM" && form) {
      std::getline(in >> std::ws, *form);
      continue;
    }
    if (word == "zone") {
      ZoneData z;
      if (!(in >> z.type >> z.module >> z.filling >> z.filter >> z.checkFlags) || !Unquote(in, z.section) ||
          !OneBit(z.type, 8) || !OneBit(z.module, 14) || !OneBit(z.filling, 16))
        return kBad;
      read.push_back(std::move(z));
      names.emplace_back();
      continue;
    }
    if (word.empty() || read.empty()) continue;
    ZoneData& z = read.back();
    if (word == "field") {
      if (!Unquote(in, names.back())) return kBad;
    } else if (word == "rect") {
      RECT r{};
      if (!(in >> r.left >> r.top >> r.right >> r.bottom)) return kBad;
      z.shape->region.Add(r);
    } else if (word == "grid") {
      size_t cols = 0, rows = 0;
      if (!(in >> cols >> rows) || cols < 1 || rows < 1 || cols > 1000 || rows > 1000) return kBad;
      z.table = TableData();
    } else if ((word == "colw" || word == "rowh") && z.table) {
      std::vector<LONG>& sizes = word == "colw" ? z.table->widths : z.table->heights;
      for (LONG v; in >> v;) sizes.push_back(v);
    } else if (word == "border" && z.table) {
      if (!(in >> z.tableBorder >> z.cellBorder) || !OneBit(z.tableBorder, 3) || !OneBit(z.cellBorder, 3)) return kBad;
    } else if (word == "cell" && z.table) {
      TableCellData c{z.table->nextCellId++, 0, 0, 0, 0, 0};
      if (!(in >> c.c0 >> c.c1 >> c.r0 >> c.r1 >> c.type) || !OneBit(c.type, 8) || c.c0 < 0 || c.c0 > c.c1 ||
          c.c1 >= static_cast<LONG>(z.table->widths.size()) || c.r0 < 0 || c.r0 > c.r1 ||
          c.r1 >= static_cast<LONG>(z.table->heights.size()))
        return kBad;
      z.table->cells.push_back(c);
    }
  }
  for (ZoneData& z : read) {
    if (z.type == DM::DM_WT_TABLE && (!z.table || z.table->cells.empty())) return kBad;
    if (z.type != DM::DM_WT_TABLE) z.table.reset();
    if (z.table) z.table->SortCells();
  }
  zones = std::move(read);
  if (fields) *fields = std::move(names);
  return S_OK;
}

}  // namespace duskmere
