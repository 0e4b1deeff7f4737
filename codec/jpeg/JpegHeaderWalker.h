#pragma once

#include <cstddef>
#include <cstdint>

namespace klshared
{

// Walks a JPEG stream segment by segment (markers and lengths big-endian)
// up to its frame header (SOF0, SOF1 or SOF2). SOI and EOI have no length;
// the entropy data after SOS runs up to the next 0xFF not followed by 0x00;
// DQT, DHT, APP0, COM and 0xFFF0-0xFFF7 are skipped by their length; any
// other marker, or a segment that does not fit the data, ends the walk
// without a frame header. No state; any thread.

// Writes the size into the frame header; false when there is none.
bool WriteJpegFrameSize(std::uint8_t* data, std::size_t length, std::uint16_t width,
                        std::uint16_t height);

// Sets the frame header's size to 0 (so that tiles of every size share the
// header) and answers the offset just past it, 0 when there is none.
std::size_t ClearJpegFrameSize(std::uint8_t* data, std::size_t length);

}  // namespace klshared
