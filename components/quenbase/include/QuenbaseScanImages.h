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
// page (QuenbaseImageFiles.h: TIFF files take any number of pages, one-page formats one).
// Bitonal compressions fall back to LZW for pages of more than one bit per pixel.
QUENBASE_API RECERR kRecSaveImgForce(int session, HIMGFILE file, int format, HIMG image, int index, int append);
// Writes the image as a file of its own (append 0): TIFF, BMP, JPEG (bitonal pages as
// grey), PNG, GIF, PNM and WebP; other formats give IMG_FORMAT_ERR.
QUENBASE_API RECERR kRecSaveImgForceFW(int session, LPCWSTR name, int format, HIMG image, int index, int append);

// The loading options of a session. A scanned page is taken as the device gives it, so
// these accept any value that is not negative and change nothing yet; the rotation and
// deskew values are kept (kRecGetImgRotation, kRecGetImgDeskew).
QUENBASE_API RECERR kRecSetImgDownsample(int session, int value);
QUENBASE_API RECERR kRecSetFaxCorrection(int session, int value);
QUENBASE_API RECERR kRecSetImgInvert(int session, int value);
QUENBASE_API RECERR kRecSetImgDeskew(int session, int value);
QUENBASE_API RECERR kRecSetImgSlope(int session, int value);
QUENBASE_API RECERR kRecSetImgRotation(int session, int value);
QUENBASE_API RECERR kRecSetImgResolEnhancement(int session, int value);
QUENBASE_API RECERR kRecSetImgDespeckleMode(int session, int value);
QUENBASE_API RECERR kRecSetImgConvMode(int session, int value);
