// Page edits of image files and the image functions that image-file work uses (part of
// libQuenbase.so's C interface; included by Quenbase.h). A file opened for writing
// (kRecOpenImgFileW mode IMGF_RDWR) writes every change through at once; pages count from 0.
#pragma once

#include "QuenbaseImages.h"

#ifndef QUENBASE_API
#define QUENBASE_API EXTERN_C TAV_EXPORT
#endif

// Replaces a page of a file opened for writing by the image's variant index, written in
// format. A page outside the file gives IMF_PAGE_ERR; a format the file's other pages
// cannot share (a TIFF page in a PNG file, a second page in a one-page format) gives
// IMG_FORMAT_ERR; a file opened for reading gives API_PARAMETER_ERR.
QUENBASE_API RECERR kRecUpdateImgFilePage(int sid, HIMG img, int index, HIMGFILE file, int page, int format);

// Inserts the image's variant index before position (-1 or the page count: after the last
// page); other positions give IMF_PAGE_ERR. Formats as for kRecUpdateImgFilePage.
QUENBASE_API RECERR kRecInsertImgFilePage(int sid, HIMG img, int index, HIMGFILE file, int position, int format);

// Removes a page; deleting the last page leaves no file.
QUENBASE_API RECERR kRecDeleteImgFilePage(int sid, HIMGFILE file, int page);

// Writes a file anew with its pages in their formats, without unused space.
QUENBASE_API RECERR kRecPackImgFileW(int sid, LPCWSTR fileName);

// ---------------------------------------------------------------------------
// Image edits on the current variant. Rectangles are clipped to the image; one outside it
// changes nothing; a null rectangle is the whole image.

// Makes the rectangle white.
QUENBASE_API RECERR kRecClearImgArea(int sid, HIMG img, const RECT* rect);
// Inverts the rectangle.
QUENBASE_API RECERR kRecInvertImgArea(int sid, HIMG img, const RECT* rect);

// A new image of the variant index at bitsPerPixel (1, 8 or 24; 0 keeps the depth), scaled
// to size when it is given (cx, cy of 1 to 32000 pixels). rect must be null.
QUENBASE_API RECERR kRecTransformImg(int sid, HIMG img, int index, const RECT* rect, const SIZE* size,
                                     WORD bitsPerPixel, HIMG* out);

// As kRecTransformImg, turning a paletted picture into one without a palette (8-bit grey or
// 24-bit colour, as its colours need) and a colour picture into a paletted 8-bit one.
QUENBASE_API RECERR kRecTransformImgPalette(int sid, HIMG img, int index, const RECT* rect, const SIZE* size,
                                            HIMG* out);

// Maps the current variant so that each original point lands on its transformed point:
// 3 pairs give an affine map, 4 or more a projective one (from the first 4); fewer give
// API_PARAMETER_ERR. Uncovered pixels become white. With size, the result is scaled to it.
QUENBASE_API RECERR kRecTransformImgByPoints(int sid, HIMG img, const SIZE* size, const POINT* original,
                                             const POINT* transformed, int count);
// Maps the current variant by a projective matrix: a target point (x, y) takes the pixel at
// ((m[0]x + m[1]y + m[2]) / (m[6]x + m[7]y + 1), (m[3]x + m[4]y + m[5]) / (m[6]x + m[7]y + 1)).
// With size, the result is scaled to it.
QUENBASE_API RECERR kRecTransformImgByMatrix(int sid, HIMG img, const SIZE* size, const double* matrix);

// A new image of the rectangle rect of the variant index (clipped; one with nothing inside
// the picture gives API_PARAMETER_ERR), with the variant's depth, resolution and palette.
QUENBASE_API RECERR kRecCutImgArea(int sid, HIMG img, int index, const RECT* rect, HIMG* out);

// A new black-and-white image of the current variant: threshold (0 to 255) separates black
// from white after brightness (0 to 100, 50 leaves the picture) is applied; conversion and
// resolutionEnhancement are IMG_CONVERSION and IMG_RESENH values, accepted as given.
QUENBASE_API RECERR kRecConvertImg2BW(int sid, HIMG img, int conversion, int brightness, int threshold,
                                      int resolutionEnhancement, HIMG* out);

// Straightens the current variant the way kRecDeskewImg(sid, img, 0) does (no perspective
// correction here).
QUENBASE_API RECERR kRec3DDeskewImg(int sid, HIMG img);

// *blank is 1 when the page holds (nearly) no black, else 0: fewer than 0.1 % of the pixels
// inside a 5 % margin are black in the black-and-white variant.
QUENBASE_API RECERR kRecDetectBlankPage(int sid, HIMG img, int* blank);

// The skew of the current variant as vertical pixels per 1000 pixels of width (positive:
// the lines fall to the right), and its rotation (IMG_ROTATE; ROT_NO here, as the engine
// finds no orientation).
QUENBASE_API RECERR kRecDetectImgSkew(int sid, HIMG img, int* slope, int* rotation);

// Palettes of 256 entries of red, green and blue bytes (768 bytes). *paletted is 1 for a
// variant with a palette.
QUENBASE_API RECERR kRecIsImgPalette(int sid, HIMG img, int index, int* paletted);
// A variant without a palette gives IMG_NOIMAGE_ERR.
QUENBASE_API RECERR kRecGetImgPalette(int sid, HIMG img, int index, BYTE* palette);
// Sets the current variant's palette; only 8-bit pictures with a palette take one
// (API_PARAMETER_ERR otherwise).
QUENBASE_API RECERR kRecSetImgPalette(HIMG img, const BYTE* palette);

// ---------------------------------------------------------------------------
// Loading options of a session kept in its settings ("Kernel.Imf.Rotation",
// "Kernel.Imf.Deskew"): the rotation (IMG_ROTATE) and deskew mode a load applies. The
// setters are declared with the other loading options (QuenbaseScanImages.h); negative
// values are refused.
QUENBASE_API RECERR kRecGetImgRotation(int sid, int* value);
QUENBASE_API RECERR kRecGetImgDeskew(int sid, int* value);
