// Engine images and image files (part of libQuenbase.so's C interface; included by
// Quenbase.h). An engine image holds several variants of one page picture, addressed by an
// image index (II_*), and the results of its recognition; an engine page handle is the same
// handle. Pixel coordinates count from the top-left corner; rectangles are {left, top,
// right, bottom} with right and bottom exclusive.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QuenbaseErrors.h"
#include "tav/types.h"

#ifndef QUENBASE_API
#define QUENBASE_API EXTERN_C TAV_EXPORT
#endif

// An engine image: one page picture with its variants and recognition results.
TAV_DECLARE_HANDLE(HIMG);
// The engine page handle that the hub hands out is the handle of the page's engine image.
typedef HIMG HPAGE;
// An open image file.
TAV_DECLARE_HANDLE(HIMGFILE);

// The engine's image-information record (34 bytes, little-endian, copied whole between
// holders).
#pragma pack(push, 2)
struct IMG_INFO {
  LONG Width;         // 0: pixels
  LONG Height;        // 4: pixels
  LONG DPIX;          // 8: horizontal resolution
  LONG DPIY;          // 12: vertical resolution
  LONG BytesPerLine;  // 16: bytes per stored row (memory format of the session)
  DWORD IsPalette;    // 20: 1 when the image has a palette
  WORD BitsPerPixel;  // 24: 1, 4, 8 or 24
  BYTE Reserved[8];   // 26: carried unchanged
};
#pragma pack(pop)
static_assert(sizeof(IMG_INFO) == 34 && offsetof(IMG_INFO, BitsPerPixel) == 24, "the record is 34 bytes");

namespace quenbase {

// Image variants (IMAGEINDEX). II_ORIGINAL is the picture as loaded and II_CURRENT the one
// that image operations change; II_BW (black and white), II_OCR (what recognition reads) and
// II_THUMBNAIL are made from II_CURRENT when first asked for and kept until it changes.
// II_OUTPUT answers II_CURRENT; II_BGLAYER exists only when put with kRecSetImgVariantM.
inline constexpr int II_UNDEFINED = -1;
inline constexpr int II_BGLAYER = 0;
inline constexpr int II_ORIGINAL = 1;
inline constexpr int II_CURRENT = 2;
inline constexpr int II_BW = 3;
inline constexpr int II_OCR = 4;
inline constexpr int II_THUMBNAIL = 5;
inline constexpr int II_OUTPUT = 6;
inline constexpr int II_SIZE = 7;

// Image file formats (IMF_FORMAT) the engine knows; values without a codec here answer
// IMG_FORMAT_ERR.
inline constexpr int FF_TIFNO = 0;
inline constexpr int FF_TIFPB = 1;
inline constexpr int FF_TIFHU = 2;
inline constexpr int FF_TIFG31 = 3;
inline constexpr int FF_TIFG32 = 4;
inline constexpr int FF_TIFG4 = 5;
inline constexpr int FF_TIFLZW = 6;
inline constexpr int FF_PCX = 7;
inline constexpr int FF_DCX = 8;
inline constexpr int FF_BMP_NO = 9;
inline constexpr int FF_BMP_RLE4 = 10;
inline constexpr int FF_BMP_RLE8 = 11;
inline constexpr int FF_JPG_MIN = 12;
inline constexpr int FF_JPG_GOOD = 13;
inline constexpr int FF_JPG_SUPERB = 14;
inline constexpr int FF_JPG_LOSSLESS = 14;
inline constexpr int FF_PNG = 15;
inline constexpr int FF_GIF = 16;
inline constexpr int FF_PNM = 17;
inline constexpr int FF_WEBP = 18;
inline constexpr int FF_MAX_MIN = 21;
inline constexpr int FF_MAX_GOOD = 22;
inline constexpr int FF_MAX_LOSSLESS = 23;
inline constexpr int FF_PDF_MIN = 25;
inline constexpr int FF_PDF_GOOD = 26;
inline constexpr int FF_PDF_SUPERB = 27;
inline constexpr int FF_PDF_LOSSLESS = 27;
inline constexpr int FF_PDF_MRC_MIN = 28;
inline constexpr int FF_PDF_MRC_GOOD = 29;
inline constexpr int FF_PDF_MRC_SUPERB = 30;
inline constexpr int FF_PDF_MRC_LOSSLESS = 30;
inline constexpr int FF_TIFJPGNEW = 31;
inline constexpr int FF_JBIG2_LOSSLESS = 35;
inline constexpr int FF_JBIG2_LOSSY = 36;
inline constexpr int FF_SIZE = 45;  // "not known": open for reading finds the format itself

// Open modes of kRecOpenImgFileW.
inline constexpr int IMGF_READ = 0;
inline constexpr int IMGF_RDWR = 2;

// Memory image format of a session (kRecSetImgFormat): IMG_LINEORDER, IMG_PADDING and
// IMG_RGBORDER values.
inline constexpr int TOP_DOWN = 0;
inline constexpr int BOTTOM_UP = 1;
inline constexpr int PAD_BYTEBOUNDARY = 1;
inline constexpr int PAD_WORDBOUNDARY = 2;
inline constexpr int PAD_DWORDBOUNDARY = 4;
inline constexpr int COLOR_RGB = 0;
inline constexpr int COLOR_BGR = 1;
// Colour orders of kRecGetImgAreaEx only: four bytes per pixel, the alpha byte 255.
inline constexpr int COLOR_BGRA = 2;
inline constexpr int COLOR_ARGB = 3;

// How areas are scaled (IMG_STRETCHMODE): by sampling; keeping any black pixel (black and
// white pictures; others are sampled); keeping only black; by averaging (smooth scaling of
// gray and colour pictures, sampling of black-and-white and paletted ones).
inline constexpr int STRETCH_DELETE = 0;
inline constexpr int STRETCH_OR = 1;
inline constexpr int STRETCH_AND = 2;
inline constexpr int STRETCH_AVG = 3;

// Resolution given to a picture whose file has none, and PDF pages' default rendering
// resolution.
inline constexpr int kDefaultDpi = 300;

}  // namespace quenbase

// ---------------------------------------------------------------------------
// Image files. A handle opened for reading reads pages on demand; file names are UTF-16.

// Opens an image file. mode IMGF_READ (0) reads an existing file; format FF_SIZE lets the
// engine find the format from the file's contents (TIFF, PNG, JPEG, BMP, PNM, GIF, WebP,
// PDF). PDF files are opened with the password of the calling thread's current settings
// collection (kRecSetPdfPasswordW): a wrong or missing password gives IMF_PASSWORD_ERR.
// A missing file gives IMF_OPEN_ERR, an unreadable one IMF_READ_ERR, an unsupported format
// IMG_FORMAT_ERR.
QUENBASE_API RECERR kRecOpenImgFileW(LPCWSTR fileName, HIMGFILE* file, int mode, int format);

// Closes an image file opened by kRecOpenImgFileW.
QUENBASE_API RECERR kRecCloseImgFile(HIMGFILE file);

// The number of pages of an open image file.
QUENBASE_API RECERR kRecGetImgFilePageCount(HIMGFILE file, int* count);
// A number that changes whenever the file's pages change, through this handle, another
// handle or another program (a handle opened for writing); a page read earlier is stale when
// it differs. Handles opened for reading answer 0.
QUENBASE_API RECERR kRecGetImgFileVersion(HIMGFILE file, unsigned* version);

// The image-information record (its BytesPerLine in the session's memory format) and the
// format (IMF_FORMAT) of a page; either output may be null. A page outside the file gives
// IMF_PAGE_ERR.
QUENBASE_API RECERR kRecGetImgFilePageInfo(int sid, HIMGFILE file, int page, IMG_INFO* info, int* format);

// Loads a page (from 0) of an open image file into a new engine image, freed with
// kRecFreeImg. A picture without a resolution gets kDefaultDpi; PDF pages are rendered at
// the session's PDF resolution. Pictures outside the size limits give IMG_SIZE_ERR: at most
// 32000 x 32000 pixels and 100 x 100 inches, at least 16 x 16 pixels.
QUENBASE_API RECERR kRecLoadImg(int sid, HIMGFILE file, HIMG* img, int page);

// How long making the image took when kRecLoadImg (reading or scanning) or kRecLoadImgM
// made it, in microseconds (at least 1); 0 for images made otherwise.
QUENBASE_API RECERR kRecGetImgLoadTime(HIMG img, int64_t* microseconds);

// ---------------------------------------------------------------------------
// Session options of image loading and memory exchange.

// The memory image format of the session's pixel exchanges: line order (TOP_DOWN,
// BOTTOM_UP), row padding in bytes (1, 2, 4) and colour order (COLOR_RGB, COLOR_BGR).
// A new session exchanges top-down rows padded to 4 bytes in RGB order.
QUENBASE_API RECERR kRecSetImgFormat(int sid, int lineOrder, int padding, int rgbOrder);
QUENBASE_API RECERR kRecGetImgFormat(int sid, int* lineOrder, int* padding, int* rgbOrder);

// The resolution at which PDF pages are rendered (kDefaultDpi at first; 18 to 2400).
QUENBASE_API RECERR kRecSetPdfResolution(int sid, int dpi);
QUENBASE_API RECERR kRecGetPdfResolution(int sid, int* dpi);

// The password with which PDF files are opened (null or empty: none). The password is kept
// by the session and never traced.
QUENBASE_API RECERR kRecSetPdfPasswordW(int sid, LPCWSTR password);

// ---------------------------------------------------------------------------
// Engine images.

// The image-information record of an image variant; BytesPerLine follows the session's
// memory format. A variant the image does not have gives IMG_NOIMAGE_ERR.
QUENBASE_API RECERR kRecGetImgInfo(int sid, HIMG img, int index, IMG_INFO* info);

// Makes a new white image of the given size, resolution and depth (1, 8 or 24 bits per
// pixel). Sizes of 0 or less, resolutions of 0 or less and other depths give
// API_PARAMETER_ERR; more than 32000 pixels either way IMG_SIZE_ERR (as for kRecLoadImgM).
QUENBASE_API RECERR kRecCreateImg(int sid, int width, int height, int xdpi, int ydpi, WORD bitsPerPixel, HIMG* img);

// Makes an independent copy of an image with all its variants and recognition results.
QUENBASE_API RECERR kRecDuplicateImg(int sid, HIMG img, HIMG* copy);

// Frees an engine image. A handle that is not a live engine image gives API_PARAMETER_ERR.
QUENBASE_API RECERR kRecFreeImg(HIMG img);

// Frees a memory block the engine handed out (null: nothing to free).
QUENBASE_API RECERR kRecFree(void* block);

// Makes a new engine image from a copy of client pixels laid out in the session's memory
// format (kRecSetImgFormat) as the record describes them: info->Height rows of
// info->BytesPerLine bytes (at least the row's pixel bytes rounded up to the session's
// padding), 1, 4, 8 or 24 bits per pixel. At 1 bit per pixel a set bit is black. A record
// that does not describe such a block gives API_PARAMETER_ERR.
QUENBASE_API RECERR kRecLoadImgM(int sid, const BYTE* bits, const IMG_INFO* info, HIMG* img);

// ---------------------------------------------------------------------------
// Encoded image variants, for components that store pictures (the hub's document file).

// Encodes a variant as a file image in memory: PNG, or TIFF with G4 compression for 1 bit
// per pixel, keeping the resolution. *block is engine memory (free with kRecFree), *size
// its size in bytes.
QUENBASE_API RECERR kRecEncodeImgM(int sid, HIMG img, int index, void** block, size_t* size);

// A copy of a variant's picture, for components that work on pictures with Leptonica
// themselves (the hub's exports, edits and table finding): nothing is encoded on the way.
// *picture is the caller's, freed with pixDestroy.
QUENBASE_API RECERR kRecCopyImgPicture(int sid, HIMG img, int index, struct Pix** picture);

// Decodes a block made by kRecEncodeImgM (or any single picture in a format the engine
// reads) into a new engine image whose original and current variants are the picture.
QUENBASE_API RECERR kRecDecodeImgM(int sid, const void* block, size_t size, HIMG* img);

// Replaces one stored variant of an image (II_BGLAYER, II_ORIGINAL, II_CURRENT, II_BW,
// II_OCR, II_THUMBNAIL) by a decoded block, so that a stored page comes back with every
// variant it had. Replacing II_CURRENT drops the variants made from it.
QUENBASE_API RECERR kRecSetImgVariantM(int sid, HIMG img, int index, const void* block, size_t size);

// ---------------------------------------------------------------------------
// Pixels, palettes and areas of image variants. Rectangles are clipped to the variant; a
// rectangle with nothing inside it gives API_PARAMETER_ERR. Pixel blocks are laid out as
// kRecLoadImgM reads them and are engine memory (free with kRecFree).

// *paletted: 1 when the variant has a palette (4 or 8 bits per pixel with a colour table).
QUENBASE_API RECERR kRecIsImgPalette(int sid, HIMG img, int index, int* paletted);
// Fills 768 bytes: 256 entries of red, green and blue (unused entries 0). A variant without
// a palette gives API_PARAMETER_ERR.
QUENBASE_API RECERR kRecGetImgPalette(int sid, HIMG img, int index, BYTE* palette);
// Gives the original and current variants of an 8-bit image the 256-entry palette (768
// bytes of red, green, blue); IMG_BITSPERPIXEL_ERR for other depths.
QUENBASE_API RECERR kRecSetImgPalette(HIMG img, const BYTE* palette);

// The stretch mode (STRETCH_*) of the session's kRecGetImgArea; STRETCH_AVG at first.
QUENBASE_API RECERR kRecSetImgStretchMode(int sid, int mode);

// Cuts rect (null: the whole variant) out of a variant, scaled to *size when size is not
// null (both extents 1 to 32000) with the session's stretch mode, into a new block in the
// session's memory format; *info describes the block (its palette indicator set when the
// variant has a palette).
QUENBASE_API RECERR kRecGetImgArea(int sid, HIMG img, int index, const RECT* rect, const SIZE* size, IMG_INFO* info,
                                   BYTE** block);
// As kRecGetImgArea with the stretch mode, line order, colour order (COLOR_RGB to COLOR_ARGB;
// the four-byte orders make 32 bits per pixel of colour pictures) and row padding of this
// call. strict (0 or 1) is accepted; the block always has the size asked for.
QUENBASE_API RECERR kRecGetImgAreaEx(int sid, HIMG img, int index, const RECT* rect, const SIZE* size,
                                     int stretchMode, int lineOrder, int rgbOrder, int strict, int padding,
                                     IMG_INFO* info, BYTE** block);
// Writes a block (laid out in the session's memory format as info describes it) into the
// current variant with its top-left corner at (x, y); the part outside the image is left
// out and the block is brought to the image's depth. reserved must be null.
QUENBASE_API RECERR kRecPutImgArea(int sid, const IMG_INFO* info, const BYTE* block, HIMG img, int x, int y,
                                   const SIZE* reserved);

// Row-by-row reading of a variant on the calling thread, in the session's memory format:
// kRecStartReadImg(sid, img, index, 0, 1, 0) takes a snapshot of the variant; each
// kRecReadImg(sid, row) fills one row of info.BytesPerLine bytes, the top row first, and
// answers REC_OK, or IMG_NOMOREROWS_WARN after the last row; kRecStopReadImg ends it.
// Reading without a start gives API_PARAMETER_ERR.
QUENBASE_API RECERR kRecStartReadImg(int sid, HIMG img, int index, int reserved1, int reserved2, int reserved3);
QUENBASE_API RECERR kRecReadImg(int sid, BYTE* row);
QUENBASE_API RECERR kRecStopReadImg(int sid);

// *match: 1 when the variant can be stored in the file format as it is: the fax and
// bit-packing TIFF compressions (FF_TIFPB to FF_TIFG4) and JBIG2 need 1 bit per pixel,
// the JPEG formats 8 or 24; formats without a codec never match.
QUENBASE_API RECERR kRecMatchImgFileFormat(int sid, HIMG img, int index, int format, int* match);

// Maps a point from the pixels of variant source to those of variant target, in place.
// Variants share their coordinates but for their scale (the thumbnail, or an original
// of another size), which is applied.
QUENBASE_API RECERR kRecTransformCoordinates(HIMG img, int target, int source, int reserved, POINT* point);

// *blank: 1 when the black-and-white variant has black on less than 0.1 % of its area
// inside a margin of 5 % of each side.
QUENBASE_API RECERR kRecDetectBlankPage(int sid, HIMG img, int* blank);
// The skew of the black-and-white variant as the slope kRecDeskewImg takes (0 when it
// cannot be measured), and the turn (IMG_ROTATE) that would bring its text upright
// (ROT_NO when that cannot be told).
QUENBASE_API RECERR kRecDetectImgSkew(int sid, HIMG img, int* slope, int* rotation);
