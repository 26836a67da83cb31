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
