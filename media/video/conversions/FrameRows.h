/*
 * Gives the conversion routines their row addresses and the region two frames have in common. A
 * routine takes its loop limits from CommonWidth and CommonHeight and asks Row, URow and VRow for
 * the start of each line. Those three check neither the row number nor the plane pointer, so the
 * pointers have to be tested first, with HasPlanes where chroma is used.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "media/video/CVideoFrame.h"

// Row addressing shared by the conversion routines.
namespace klmultimedia
{

inline std::uint8_t* Row(const CVideoFrame& frame, std::uint32_t row)
{
    // The signed cast lets a negative stride step backwards from the buffer pointer.
    return frame.GetBuffer() + static_cast<std::ptrdiff_t>(row) * frame.GetStride();
}

inline std::uint8_t* URow(const CVideoFrame& frame, std::uint32_t row)
{
    return frame.GetUPlane() + static_cast<std::size_t>(row) * frame.GetChromaStride();
}

inline std::uint8_t* VRow(const CVideoFrame& frame, std::uint32_t row)
{
    return frame.GetVPlane() + static_cast<std::size_t>(row) * frame.GetChromaStride();
}

// The size both frames cover when the target is 1/`divisor` of the source.
inline std::uint32_t CommonWidth(const CVideoFrame& target, const CVideoFrame& source,
                                 std::uint32_t divisor = 1)
{
    // The source is divided first and rounds down: 641 at divisor 2 counts as 320. `divisor` must
    // not be 0.
    return std::min(target.GetWidth(), source.GetWidth() / divisor);
}

inline std::uint32_t CommonHeight(const CVideoFrame& target, const CVideoFrame& source,
                                  std::uint32_t divisor = 1)
{
    return std::min(target.GetHeight(), source.GetHeight() / divisor);
}

inline bool HasPlanes(const CVideoFrame& frame)
{
    return frame.GetBuffer() != nullptr && frame.GetUPlane() != nullptr &&
           frame.GetVPlane() != nullptr;
}

}  // namespace klmultimedia
