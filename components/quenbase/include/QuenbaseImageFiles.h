// Page edits of image files (part of libQuenbase.so's C interface; included by Quenbase.h);
// the image edits they use are those of QuenbaseImages.h and QuenbaseProcessing.h. A file opened for writing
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

// A new image of the rectangle rect of the variant index (clipped; one with nothing inside
// the picture gives API_PARAMETER_ERR), with the variant's depth, resolution and palette.
QUENBASE_API RECERR kRecCutImgArea(int sid, HIMG img, int index, const RECT* rect, HIMG* out);
