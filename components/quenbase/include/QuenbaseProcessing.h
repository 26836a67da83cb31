// Image processing on engine images (part of libQuenbase.so's C interface; included by
// Quenbase.h): rotation, deskewing and despeckling of an image's current variant, in place.
// The variants made from the current one are made again when next asked for.
#pragma once

#include "QuenbaseImages.h"

namespace quenbase {

// Rotations (IMG_ROTATE): ROT_AUTO leaves the picture as it is (the engine finds no
// orientation here); the FLIPPED forms mirror the picture left to right first.
inline constexpr int ROT_AUTO = 0;
inline constexpr int ROT_NO = 1;
inline constexpr int ROT_RIGHT = 2;  // a quarter turn clockwise
inline constexpr int ROT_DOWN = 3;
inline constexpr int ROT_LEFT = 4;
inline constexpr int ROT_FLIPPED = 129;
inline constexpr int ROT_RIGHT_FLIPPED = 130;
inline constexpr int ROT_DOWN_FLIPPED = 131;
inline constexpr int ROT_LEFT_FLIPPED = 132;

}  // namespace quenbase

// Turns the current variant by rotation; API_PARAMETER_ERR for another value.
QUENBASE_API RECERR kRecRotateImg(int sid, HIMG img, int rotation);

// Straightens the current variant. slope: the skew as vertical pixels per 1000 pixels of
// width, or 0 to find it from the picture (a picture too faint to measure stays as it is).
QUENBASE_API RECERR kRecDeskewImg(int sid, HIMG img, int slope);

// Removes specks from a black-and-white current variant: black components at most 2 x 2
// pixels. Pictures of other depths stay as they are.
QUENBASE_API RECERR kRecDespeckleImg(int sid, HIMG img);

// ---------------------------------------------------------------------------
// Area edits, cleaning and conversions. Rectangles are clipped to the current variant (a
// null rectangle is the whole of it; one with nothing inside gives API_PARAMETER_ERR);
// colours are 0x00BBGGRR. Paletted pictures that an edit cannot keep paletted lose their
// palette (8-bit gray or 24-bit colour).

namespace quenbase {

// Fill flags: inside the rectangle or outside it; FILL_FLEXIBLEBPS lets a black-and-white or
// gray picture become colour when the colour needs it (else the nearest value is taken).
inline constexpr int FILL_INSIDE = 0;
inline constexpr int FILL_OUTSIDE = 1;
inline constexpr int FILL_FLEXIBLEBPS = 2;

// Despeckle methods (DESPECKLE_METHOD). AUTO, NORMAL, HALFTONE and PEPPER remove black specks,
// INVERSE and SALT white ones, PEPPERANDSALT both; MEDIAN and SMOOTHEDGE smooth. Specks are
// components of at most level pixels either way (2 when level is 0 or less). Gray and
// colour pictures are median-filtered whatever the method.
inline constexpr int DESPECKLE_AUTO = 0;
inline constexpr int DESPECKLE_NORMAL = 1;
inline constexpr int DESPECKLE_INVERSE = 2;
inline constexpr int DESPECKLE_HALFTONE = 3;
inline constexpr int DESPECKLE_MEDIAN = 4;
inline constexpr int DESPECKLE_SMOOTHEDGE = 5;
inline constexpr int DESPECKLE_PEPPER = 8;
inline constexpr int DESPECKLE_SALT = 16;
inline constexpr int DESPECKLE_PEPPERANDSALT = 24;

// Structuring elements of erosion and dilation (ERO_DIL_TYPE): a 3 x 3 square; the pixel and
// its four neighbours; the pixel and its eight neighbours (the square again).
inline constexpr int ERO_DIL_3 = 0;
inline constexpr int ERO_DIL_4 = 1;
inline constexpr int ERO_DIL_8 = 2;

// Black-and-white conversions (IMG_CONVERSION): a threshold found from the picture; the
// threshold given (0 to 255, moved by brightness 0 to 100, 50 leaving it); none (a copy);
// a global threshold found from the picture; 8-bit gray instead of black and white.
inline constexpr int CNV_AUTO = 0;
inline constexpr int CNV_SET = 1;
inline constexpr int CNV_NO = 2;
inline constexpr int CNV_GLOBAL = 3;
inline constexpr int CNV_GRAY = 4;

// Resolution enhancement of a conversion to black and white (IMG_RESENH): any value but
// RE_NO makes a page below 200 dpi grey at twice its resolution before the threshold.
inline constexpr int RE_NO = 0;

}  // namespace quenbase

QUENBASE_API RECERR kRecInvertImgArea(int sid, HIMG img, const RECT* rect);
// Makes the rectangle white.
QUENBASE_API RECERR kRecClearImgArea(int sid, HIMG img, const RECT* rect);
// Fills inside or outside the rectangle with a colour (FILL_* flags).
QUENBASE_API RECERR kRecFillImgArea(int sid, HIMG img, const RECT* rect, DWORD color, int flags);
// Copies a rectangle of the source's current variant into a rectangle of the target's,
// scaled to it and brought to the target's depth. Source and target may be one image.
QUENBASE_API RECERR kRecCopyImgArea(int sid, HIMG target, const RECT* targetRect, HIMG source, const RECT* sourceRect);
// As kRecCopyImgArea, but the source's pixels of colour transparent are left out, so that
// a white transparent colour lays black-and-white content over the target.
QUENBASE_API RECERR kRecMergeImgArea(int sid, HIMG target, const RECT* targetRect, HIMG source, const RECT* sourceRect,
                                     DWORD transparent);

QUENBASE_API RECERR kRecDespeckleImgByMethod(int sid, HIMG img, const RECT* rect, int method, int level);
// Makes white the dark areas that touch an edge within maxWidth pixels of it (0: 5 % of the
// shorter side; negative: API_PARAMETER_ERR).
QUENBASE_API RECERR kRecRemoveBorders(int sid, HIMG img, int maxWidth);
// Crops to the black content with the margins (pixels, 0 or more) kept around it, within
// the picture; a picture without content stays as it is. flags are accepted.
QUENBASE_API RECERR kRecAutoCropImg(int sid, HIMG img, int leftRightMargin, int topBottomMargin, int flags);
// Erosion thins and dilation thickens the dark content (ERO_DIL_* elements).
QUENBASE_API RECERR kRecErodeImg(int sid, HIMG img, int type);
QUENBASE_API RECERR kRecDilateImg(int sid, HIMG img, int type);

// Black-and-white conversion of the current variant (CNV_*; resolEnhancement, IMG_RESENH 0
// to 4, see RE_NO). With a non-null out, a new image (freed with kRecFreeImg) whose
// original and current variants are the result; with null, img's current variant is
// replaced.
QUENBASE_API RECERR kRecConvertImg2BW(int sid, HIMG img, int conversion, int brightness, int threshold,
                                      int resolEnhancement, HIMG* out);
// Variant index of img scaled to *size (null: its own size) and brought to bitsPerPixel
// (1, 4, 8 or 24; 0 keeps the depth). reserved must be null. out as kRecConvertImg2BW.
QUENBASE_API RECERR kRecTransformImg(int sid, HIMG img, int index, const RECT* reserved, const SIZE* size,
                                     WORD bitsPerPixel, HIMG* out);
// As kRecTransformImg, turning a paletted picture into one without a palette and one without
// into a paletted one (gray pictures get a gray palette, colour ones at most 256 colours);
// black-and-white pictures stay as they are.
QUENBASE_API RECERR kRecTransformImgPalette(int sid, HIMG img, int index, const RECT* reserved, const SIZE* size,
                                            HIMG* out);
// Projective transformation of the current variant: each pixel (x, y) of the result (of
// *size, or the picture's own size) takes the pixel at ((m[0]x + m[1]y + m[2]) / d,
// (m[3]x + m[4]y + m[5]) / d) with d = m[6]x + m[7]y + 1; outside is white.
QUENBASE_API RECERR kRecTransformImgByMatrix(int sid, HIMG img, const SIZE* size, const double* matrix);
// The transformation that takes the original points to the moved ones (3 points: affine;
// 4 or more: projective, fitted to all pairs by least squares), in place as
// kRecTransformImgByMatrix.
QUENBASE_API RECERR kRecTransformImgByPoints(int sid, HIMG img, const SIZE* size, const POINT* original,
                                             const POINT* moved, int count);
// Straightens a page photographed at an angle: its text lines are found and the page is
// dewarped so they run straight; a page with too few lines for that is deskewed
// (kRecDeskewImg 0).
QUENBASE_API RECERR kRec3DDeskewImg(int sid, HIMG img);

// Finds punch holes: round dark components of minDiameter to maxDiameter pixels across (0 or less:
// 8 pixels, and half an inch) inside the regions (null or count 0: the whole
// page). *holes: engine memory (kRecFree) of *holeCount rectangles, null when none.
QUENBASE_API RECERR kRecDetectPunchHoles(int sid, HIMG img, const RECT* regions, int count, int minDiameter,
                                         int maxDiameter, RECT** holes, int* holeCount);
// Makes the holes' rectangles white; count 1 or more.
QUENBASE_API RECERR kRecRemovePunchHoles(int sid, HIMG img, const RECT* holes, int count);
