#pragma once

#include "media/video/CVideoFrame.h"

// The routines CVideoFrame::ConvertFrom chooses from, each (target, source).
// Rows are walked from plane 0 by the stride, so a bottom-up target gets the
// picture's first row in its last memory row. Every routine stays within
// both frames: it converts the region the two have in common.
//
// Colour: byte 0 of an RGB pixel takes the coefficients BT.601 gives to red,
// and the plane GetUPlane returns (byte 1 of a YUY2 pair) receives the red
// difference; the YUV-to-RGB direction pairs them back the same way.
namespace klmultimedia
{

// Logs "VideoFrame: no conversion from %1% to %2%" the first time in the
// process; leaves the pixels alone.
void ConvertNone(CVideoFrame& target, const CVideoFrame& source);

// Copies (views.cpp, copies.cpp).
void CopyRows(CVideoFrame& target, const CVideoFrame& source);
void ConvertRgb32ToRgb24(CVideoFrame& target, const CVideoFrame& source);
// The three bytes of each pixel as the low three of the 32-bit one, the
// fourth byte 0.
void ExpandRgb24ToRgb32(CVideoFrame& target, const CVideoFrame& source);
void ShowPlanes(CVideoFrame& target, const CVideoFrame& source);
void ShowPackedPixels(CVideoFrame& target, const CVideoFrame& source);

// RGB to YUV (RgbToYuv.cpp); source pixels of 3 or 4 bytes.
void ConvertRgbToYv12(CVideoFrame& target, const CVideoFrame& source);
void ConvertRgbToYv12Half(CVideoFrame& target, const CVideoFrame& source);

// YUV to RGB (YuvToRgb.cpp); nothing while the tables are not built.
void ConvertYuv420ToRgb24(CVideoFrame& target, const CVideoFrame& source);
void ConvertYuv420ToRgb32(CVideoFrame& target, const CVideoFrame& source);
void ConvertYuy2ToRgb24(CVideoFrame& target, const CVideoFrame& source);
void ConvertYuy2ToRgb32(CVideoFrame& target, const CVideoFrame& source);

// Between the YUV layouts (YuvLayouts.cpp).
void ConvertYuy2ToYv12(CVideoFrame& target, const CVideoFrame& source);
void ConvertYuy2ToYv12Half(CVideoFrame& target, const CVideoFrame& source);
void CopyYv12Half(CVideoFrame& target, const CVideoFrame& source);
void ConvertYuv420ToYuy2(CVideoFrame& target, const CVideoFrame& source);

// Camera JPEG pictures (JpegToFrame.cpp).
void ConvertJpegToRgb(CVideoFrame& target, const CVideoFrame& source);
void ConvertJpegToYv12(CVideoFrame& target, const CVideoFrame& source);

}  // namespace klmultimedia
