// The image functions a page scan needs: a scanned page as an engine image, written to a
// multi-page TIFF file or to a file of its own. Only the forms the scan uses are offered:
// kRecLoadImg reads from the session's scanner (file -1), and the writers take the TIFF
// formats (0 to 6 and 31); other formats are refused with API_PARAMETER_ERR.
#pragma once

#include <cstdint>

#include "QuenbaseErrors.h"
#include "tav/types.h"

#ifndef QUENBASE_API
#define QUENBASE_API EXTERN_C TAV_EXPORT
#endif

struct Pix;
typedef struct Pix* HIMG;   // an engine image
typedef intptr_t HIMGFILE;  // an open image file
inline constexpr HIMGFILE kImgFileScanner = -1;

// Scans one page from the session's scanner (file -1, page 0) into a new image, which the
// caller frees with kRecFreeImg. The session's progress callback is called meanwhile.
QUENBASE_API RECERR kRecLoadImg(int session, HIMGFILE file, HIMG* image, int page);
QUENBASE_API RECERR kRecFreeImg(HIMG image);

// Opens a multi-page file for writing (mode 2); the pages are written as they are saved.
QUENBASE_API RECERR kRecOpenImgFileW(LPCWSTR name, HIMGFILE* file, int mode, int format);
QUENBASE_API RECERR kRecCloseImgFile(HIMGFILE file);
// Adds image as a page: append 0 writes the file anew, 1 adds after its last page.
// index must be 1 (the current image).
QUENBASE_API RECERR kRecSaveImgForce(int session, HIMGFILE file, int format, HIMG image, int index, int append);
// Writes image as a file of its own (append 0).
QUENBASE_API RECERR kRecSaveImgForceFW(int session, LPCWSTR name, int format, HIMG image, int index, int append);

// The loading options of a session. A scanned page is taken as the device gives it, so
// these accept any value that is not negative and change nothing yet.
QUENBASE_API RECERR kRecSetImgDownsample(int session, int value);
QUENBASE_API RECERR kRecSetFaxCorrection(int session, int value);
QUENBASE_API RECERR kRecSetImgInvert(int session, int value);
QUENBASE_API RECERR kRecSetImgDeskew(int session, int value);
QUENBASE_API RECERR kRecSetImgSlope(int session, int value);
QUENBASE_API RECERR kRecSetImgRotation(int session, int value);
QUENBASE_API RECERR kRecSetImgResolEnhancement(int session, int value);
QUENBASE_API RECERR kRecSetImgDespeckleMode(int session, int value);
QUENBASE_API RECERR kRecSetImgConvMode(int session, int value);
