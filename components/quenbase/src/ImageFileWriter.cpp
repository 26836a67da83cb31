// Writing pictures to files.
#include "ImageFileWriter.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "ImageCodec.h"
#include "RunLengthFiles.h"

namespace quenbase {
namespace {

// Leptonica's TIFF compression of a TIFF format; 0 for another format.
int TiffCompression(int format) {
  // Zero can mean "not a TIFF format" because the Leptonica constants returned here are all
  // nonzero; KindOf relies on that.
  switch (format) {
    case FF_TIFNO: return IFF_TIFF;
    case FF_TIFPB: return IFF_TIFF_PACKBITS;
    case FF_TIFHU: return IFF_TIFF_RLE;
    case FF_TIFG31:
    case FF_TIFG32: return IFF_TIFF_G3;  // two-dimensional G3 written as one-dimensional
    case FF_TIFG4: return IFF_TIFF_G4;
    case FF_TIFLZW: return IFF_TIFF_LZW;
    case FF_TIFJPGNEW: return IFF_TIFF_JPEG;
    default: return 0;
  }
}

// The compression a picture can be written with: bitonal compressions need 1 bit per pixel
// and JPEG more, else LZW.
int CompressionFor(int format, PIX* picture) {
  const int compression = TiffCompression(format);
  const bool bitonal = compression == IFF_TIFF_G3 || compression == IFF_TIFF_G4 || compression == IFF_TIFF_RLE ||
                       compression == IFF_TIFF_PACKBITS;
  const int depth = pixGetDepth(picture);
  // The caller's choice is replaced instead of refused: an 8-bit picture asked for as FF_TIFG4 and
  // a 1-bit picture asked for as FF_TIFJPGNEW are both written with LZW.
  if ((bitonal && depth != 1) || (compression == IFF_TIFF_JPEG && depth == 1)) return IFF_TIFF_LZW;
  return compression;
}

// Leptonica's writer of a one-page format; 0 for another format.
int SingleFormat(int format) {
  switch (format) {
    case FF_BMP_NO: return IFF_BMP;
    // The three JPEG levels share one writer, and WriteSingle passes no quality on, so they
    // produce the same output.
    case FF_JPG_MIN:
    case FF_JPG_GOOD:
    case FF_JPG_SUPERB: return IFF_JFIF_JPEG;
    case FF_PNG: return IFF_PNG;
    case FF_GIF: return IFF_GIF;
    case FF_PNM: return IFF_PNM;
    case FF_WEBP: return IFF_WEBP;
    default: return 0;
  }
}

// One-page formats of the engine's own writers.
bool OwnSingle(int format) { return format == FF_PCX || format == FF_BMP_RLE4 || format == FF_BMP_RLE8; }

RECERR WriteSingle(const std::string& path, int format, PIX* picture) {
  if (format == FF_PCX) return RunLengthFiles::WritePcx(path, picture);
  if (format == FF_BMP_RLE4 || format == FF_BMP_RLE8) return RunLengthFiles::WriteBmpRle(path, picture, format == FF_BMP_RLE4);
  const int writer = SingleFormat(format);
  // JPEG holds no bitonal pages: those go as grey.
  const bool bitonalJpeg = writer == IFF_JFIF_JPEG && pixGetDepth(picture) == 1;
  // In a bitonal picture 0 is white and 1 is black, so 0 maps to grey 255 and 1 to grey 0.
  PixPtr grey(bitonalJpeg ? pixConvert1To8(nullptr, picture, 255, 0) : nullptr);
  return pixWrite(path.c_str(), grey ? grey.get() : picture, writer) == 0 ? REC_OK : IMF_WRITE_ERR;
}

// The formats of the pages are not looked at, so every PDF format is written the same way.
RECERR WritePdf(const std::string& path, const std::vector<ImageFileWriter::Page>& pages) {
  PIXA* pixa = pixaCreate(static_cast<l_int32>(pages.size()));
  if (!pixa) return MEM_ALLOCATION_ERR;
  for (const auto& page : pages) pixaAddPix(pixa, page.picture, L_COPY);  // L_COPY takes a reference
  // Resolution 0 makes Leptonica use each picture's own, the scale of 1.0 keeps the pixel size,
  // and the default encoding lets it choose the compression by the picture.
  const l_ok failed = pixaConvertToPdf(pixa, 0, 1.0f, L_DEFAULT_ENCODE, 0, nullptr, path.c_str());
  // Frees only what the array holds; the pictures in pages remain the caller's.
  pixaDestroy(&pixa);
  return failed ? IMF_WRITE_ERR : REC_OK;
}

}  // namespace

ImageFileWriter::Kind ImageFileWriter::KindOf(int format) {
  if (TiffCompression(format)) return Kind::kTiff;
  if (SingleFormat(format) || OwnSingle(format)) return Kind::kSingle;
  if (format == FF_DCX) return Kind::kDcx;
  // A range test, which depends on the PDF formats having consecutive values in IMF_FORMAT.
  if (format >= FF_PDF_MIN && format <= FF_PDF_MRC_SUPERB) return Kind::kPdf;
  return Kind::kNone;
}

RECERR ImageFileWriter::Write(const std::string& path, int format, PIX* picture, bool append) {
  ImageCodec::Quiet();
  switch (KindOf(format)) {
    case Kind::kTiff:
      // Mode "a" adds a directory to an existing TIFF, while "w" starts the file anew. Compression
      // is chosen for each page, so the pages of one file may differ in it.
      return pixWriteTiff(path.c_str(), picture, CompressionFor(format, picture), append ? "a" : "w") == 0
                 ? REC_OK
                 : IMF_WRITE_ERR;
    case Kind::kSingle: return append ? IMG_FORMAT_ERR : WriteSingle(path, format, picture);
    case Kind::kPdf: return append ? IMG_FORMAT_ERR : WritePdf(path, {{picture, format}});
    case Kind::kDcx: return RunLengthFiles::WriteDcx(path, {picture}, append);
    default: return IMG_FORMAT_ERR;
  }
}

RECERR ImageFileWriter::WriteAll(const std::string& path, Kind kind, const std::vector<Page>& pages) {
  if (kind == Kind::kPdf) return WritePdf(path, pages);
  if (kind == Kind::kDcx) {
    std::vector<PIX*> pictures;
    for (const Page& page : pages) pictures.push_back(page.picture);
    return RunLengthFiles::WriteDcx(path, pictures, false);
  }
  RECERR rc = REC_OK;
  // The first page creates the file and later ones are appended, stopping at the first failure.
  // Kinds that cannot append get here with one page, because Replace has refused more.
  for (size_t i = 0; i < pages.size() && rc == REC_OK; ++i) rc = Write(path, pages[i].format, pages[i].picture, i > 0);
  return rc;
}

RECERR ImageFileWriter::Replace(const std::string& path, const std::vector<Page>& pages) {
  if (pages.empty()) {
    // A file without pages is no file.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT ? REC_OK : IMF_WRITE_ERR;
  }
  const Kind kind = KindOf(pages.front().format);
  // All format checks come before the temporary file is made, so a refused call leaves nothing on
  // disk.
  if (kind == Kind::kNone || (kind == Kind::kSingle && pages.size() > 1)) return IMG_FORMAT_ERR;
  for (const Page& page : pages)
    if (KindOf(page.format) != kind) return IMG_FORMAT_ERR;
  // Same folder means same file system, which rename needs in order to swap the file in one step.
  // mkstemp writes the name it chose over the six X characters, so temporary is the real path
  // afterwards.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return IMF_WRITE_ERR;
  // The new file keeps the permissions of the one it replaces.
  struct stat status {};
  // mkstemp creates the file readable and writable by its owner only, which would otherwise stick
  // after the rename. Where there is no old file, 0644 is used.
  const bool chmodded = ::fchmod(fd, ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0644) == 0;
  ::close(fd);
  RECERR rc = chmodded ? REC_OK : IMF_WRITE_ERR;
  if (rc == REC_OK) rc = WriteAll(temporary, kind, pages);
  // Until this call succeeds the old file is intact; any earlier failure ends in removing the
  // temporary file.
  if (rc == REC_OK && std::rename(temporary.c_str(), path.c_str()) != 0) rc = IMF_WRITE_ERR;
  if (rc != REC_OK) ::unlink(temporary.c_str());
  return rc;
}

}  // namespace quenbase
