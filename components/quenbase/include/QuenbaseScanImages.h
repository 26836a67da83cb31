// The image functions a page scan needs beside the image library's (QuenbaseImages.h): the
// session's scanner as the image file kRecScannerImgFile() (kRecLoadImg from it scans one
// page), the writing of pages to a multi-page TIFF file or to a file of their own, and the
// loading options a scan fixes.
#pragma once

#include <cstdint>

#include "QuenbaseErrors.h"
#include "QuenbaseImages.h"
#include "tav/types.h"

#ifndef QUENBASE_API
#define QUENBASE_API EXTERN_C TAV_EXPORT
#endif

// The image file -1: the session's scanner. kRecLoadImg(session, it, &image, 0) scans one
// page into a new engine image, calling the session's progress callback meanwhile.
inline HIMGFILE kRecScannerImgFile() { return reinterpret_cast<HIMGFILE>(intptr_t{-1}); }

// Adds the image's variant index (II_*; a scan passes 1) as a page of a file opened with
// kRecOpenImgFileW in mode IMGF_RDWR: append 0 writes the file anew, 1 adds after its last
// page. The TIFF formats (0 to 6, 31) are written; others give IMG_FORMAT_ERR. Bitonal
// compressions fall back to LZW for pages of more than one bit per pixel.
QUENBASE_API RECERR kRecSaveImgForce(int session, HIMGFILE file, int format, HIMG image, int index, int append);
// Writes the image as a file of its own (append 0): TIFF, BMP, JPEG (bitonal pages as
// grey), PNG, GIF, PNM and WebP; other formats give IMG_FORMAT_ERR.
QUENBASE_API RECERR kRecSaveImgForceFW(int session, LPCWSTR name, int format, HIMG image, int index, int append);

// The loading options a scan fixes are the processing options of QuenbaseDocumentSettings.h.
