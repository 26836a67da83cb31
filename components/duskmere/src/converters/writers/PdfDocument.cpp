/*
 * Wraps one libharu document from creation to output. Prepare comes first and sets compression,
 * font, encryption and version; pages are then drawn through Handle and Font, and Save copies the
 * finished PDF to the output file. libharu reports errors through OnError, which keeps the first
 * one in m_error. That is why many calls here ignore their return value and a later Status decides
 * for the whole step.
 */
#include "PdfDocument.h"

#include <hpdf_doc.h>
#include <hpdf_objects.h>
#include <hpdf_streams.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace duskmere::writers {
namespace {

constexpr const char* kFontName = "DejaVuSans.ttf";

// libharu's ToUnicode map for UTF-8 fonts is not a valid one; the codes it writes are the
// characters' UTF-16 units, so the map is the identity over the BMP (surrogates aside).
std::string IdentityToUnicode() {
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // Each range holds one high byte, such as <4100> to <41FF>. Leaving out D8 to DF makes 248
  // ranges, written as sections of 100, 100 and 48, because a CMap section may hold at most 100
  // entries.
  std::vector<int> highBytes;
  for (int high = 0; high < 256; ++high) {
    if (high < 0xD8 || high > 0xDF) highBytes.push_back(high);
  }
  char range[32];
  for (size_t i = 0; i < highBytes.size(); i += 100) {
    size_t count = std::min<size_t>(100, highBytes.size() - i);
    cmap += std::to_string(count) + " beginbfrange\n";
    for (size_t j = i; j < i + count; ++j) {
      std::snprintf(range, sizeof range, "<%02X00> <%02XFF> <%02X00>\n", highBytes[j], highBytes[j], highBytes[j]);
      cmap += range;
    }
    cmap += "endbfrange\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return cmap;
}

bool Readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// PDF passwords of the standard security handler are bytes in PDFDocEncoding, which
// agrees with Latin-1 for the characters it holds; other characters cannot be given.
bool ToLatin1(const std::u16string& text, std::string& out) {
  out.clear();
  for (char16_t unit : text) {
    if (unit > 0xFF) return false;
    out += static_cast<char>(unit);
  }
  return true;
}

void Wipe(std::string& secret) {
  // Unlike a plain memset, explicit_bzero is not optimised away when the memory is not read again.
  explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

}  // namespace

// libharu keeps this pointer for its error calls, so the object must stay at its address; the
// deleted copy operations see to that.
PdfDocument::PdfDocument() { m_pdf = HPDF_New(&PdfDocument::OnError, this); }

PdfDocument::~PdfDocument() {
  if (m_pdf) HPDF_Free(m_pdf);
}

void PdfDocument::OnError(HPDF_STATUS error, HPDF_STATUS detail, void* self) {
  auto* document = static_cast<PdfDocument*>(self);
  // Reaching the end of a stream is how reading finishes, not a failure. Later errors are dropped,
  // as they often only follow from the first.
  if (error == HPDF_STREAM_EOF || document->m_error != HPDF_OK) return;
  document->m_error = error;
  document->m_detail = detail;
}

WriteResult PdfDocument::Status(const char* step) const {
  if (!m_pdf) return WriteResult::Fail(E_OUTOFMEMORY, "the PDF library could not start");
  if (m_error == HPDF_OK) return {};
  char text[96];
  std::snprintf(text, sizeof text, " failed (PDF library error 0x%04X, detail %u)", static_cast<unsigned>(m_error),
                static_cast<unsigned>(m_detail));
  return WriteResult::Fail(E_FAIL, step + std::string(text));
}

std::string PdfDocument::FindFont(const WriterOptions& options) {
  // A font file named in the options is never replaced by a system font: if it cannot be read, the
  // result is empty.
  if (!options.fontFile.empty()) return Readable(options.fontFile) ? options.fontFile : std::string();
  std::vector<std::string> folders;
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::string dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
  // Splits at colons and skips empty entries: "/a::/b" gives "/a/fonts" and "/b/fonts". Without a
  // colon left, end becomes the length and the loop stops after that entry.
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (end > start) folders.push_back(dirs.substr(start, end - start) + "/fonts");
    start = end + 1;
  }
  // The order of folders counts before the order of subfolders, and the first readable file wins.
  for (const std::string& folder : folders) {
    for (const char* sub : {"/truetype/dejavu/", "/dejavu/", "/TTF/", "/"}) {
      std::string path = folder + sub + kFontName;
      if (Readable(path)) return path;
    }
  }
  return {};
}

WriteResult PdfDocument::Prepare(const WriterOptions& options) {
  WriteResult result = Status("starting the PDF");
  if (!result.Ok()) return result;
  HPDF_SetCompressionMode(m_pdf, HPDF_COMP_ALL);
  result = LoadFont(options);
  if (!result.Ok()) return result;
  if (!options.pdfPassword.empty()) {
    result = Encrypt(options.pdfPassword);
    if (!result.Ok()) return result;
  }
  auto version = static_cast<HPDF_PDFVer>(HPDF_VER_13 + static_cast<int>(options.pdfVersion));
  // Set after the font and the encryption and only upwards, so a low option cannot undo a version
  // that those steps brought about. libharu's own field is written directly.
  if (version >= HPDF_VER_13 && version <= HPDF_VER_17 && version > m_pdf->pdf_version) m_pdf->pdf_version = version;
  return Status("setting up the PDF");
}

WriteResult PdfDocument::LoadFont(const WriterOptions& options) {
  std::string path = FindFont(options);
  if (path.empty()) {
    std::string wanted = options.fontFile.empty() ? std::string(kFontName) + " (package fonts-dejavu-core)"
                                                  : options.fontFile;
    return WriteResult::Fail(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "the PDF font " + wanted + " was not found");
  }
  // The "UTF-8" encoding asked for below is known to libharu only after this call.
  HPDF_UseUTFEncodings(m_pdf);
  const char* name = HPDF_LoadTTFontFromFile(m_pdf, path.c_str(), HPDF_TRUE);
  if (name) m_font = HPDF_GetFont(m_pdf, name, "UTF-8");
  // Covers both a file that did not load and a font that could not be made from it. If libharu
  // recorded no error, a message of our own is returned.
  if (!m_font) {
    WriteResult result = Status(("loading the PDF font " + path).c_str());
    return result.Ok() ? WriteResult::Fail(E_FAIL, "the PDF font " + path + " could not be loaded") : result;
  }
  ReplaceToUnicode();
  return Status("loading the PDF font");
}

void PdfDocument::ReplaceToUnicode() {
  auto* map = static_cast<HPDF_Dict>(HPDF_Dict_GetItem(m_font, "ToUnicode", HPDF_OCLASS_DICT));
  if (!map || !map->stream) return;
  // Emptied first, as writing to the stream appends and would leave the old map in front of the
  // new one.
  HPDF_MemStream_FreeData(map->stream);
  HPDF_Stream_WriteStr(map->stream, IdentityToUnicode().c_str());
}

WriteResult PdfDocument::Encrypt(const std::u16string& password) {
  std::string user;
  if (!ToLatin1(password, user)) {
    Wipe(user);
    return WriteResult::Fail(E_INVALIDARG, "the PDF password holds characters outside Latin-1");
  }
  // The owner password (which lifts every restriction) is random: only the user password is given.
  unsigned char random[16];
  // getrandom may return fewer bytes or -1; anything but the full 16 is refused before a password
  // is set.
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    Wipe(user);
    return WriteResult::Fail(E_FAIL, "no random owner password could be made for the PDF");
  }
  std::string owner;
  char hex[3];
  // 16 bytes become 32 hex digits, the longest password the standard handler uses.
  for (unsigned char byte : random) {
    std::snprintf(hex, sizeof hex, "%02x", byte);
    owner += hex;
  }
  // The password has to come first, because libharu refuses an encryption mode while the document
  // has no encryption dictionary. The 16 is the key length in bytes, so 128 bits.
  HPDF_SetPassword(m_pdf, owner.c_str(), user.c_str());
  HPDF_SetEncryptionMode(m_pdf, HPDF_ENCRYPT_R3, 16);
  Wipe(owner);
  Wipe(user);
  explicit_bzero(random, sizeof random);
  return Status("encrypting the PDF");
}

WriteResult PdfDocument::Save(OutputFile& out) {
  // Builds the whole PDF in libharu's memory stream; the loop below then copies it out in pieces
  // of up to 64 KiB.
  HPDF_SaveToStream(m_pdf);
  WriteResult result = Status("saving the PDF");
  if (!result.Ok()) return result;
  std::vector<HPDF_BYTE> buffer(1 << 16);
  for (;;) {
    // Size is room on the way in and bytes read on the way out, so it is set anew on each turn.
    auto size = static_cast<HPDF_UINT32>(buffer.size());
    HPDF_STATUS status = HPDF_ReadFromStream(m_pdf, buffer.data(), &size);
    // Written before the status is looked at, because the last bytes can arrive together with the
    // end of the stream.
    if (size > 0) {
      result = out.Write(std::string_view(reinterpret_cast<const char*>(buffer.data()), size));
      if (!result.Ok()) return result;
    }
    if (status == HPDF_STREAM_EOF || size == 0) break;
    if (status != HPDF_OK) {
      result = Status("saving the PDF");
      return result.Ok() ? WriteResult::Fail(E_FAIL, "saving the PDF failed") : result;
    }
  }
  // An empty read also leaves the loop, so an error recorded behind it is caught here.
  return Status("saving the PDF");
}

}  // namespace duskmere::writers
