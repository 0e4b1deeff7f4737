#pragma once

#include <memory>
#include <vector>

#include "codec/jpeg/CJPEGDecompressor.h"

namespace klshared
{

// The JPEG decompressors of one tile grid. A tile holds one of its own only
// while its progressive image is under way (its pieces may come in several
// commands); between images it goes back here, so that a screen of tiles
// that each arrive whole is decoded by the same one or two decompressors,
// whose tables and buffers stay in the processor's caches, instead of by
// one cold decompressor per tile. At most as many as were under way at
// once are kept. The tile grid's thread only.
class JpegDecompressorPool
{
public:
    // An idle decompressor (a new one when none waits).
    std::unique_ptr<CJPEGDecompressor> Take();
    // Takes back a decompressor whose image has ended (not InProgress).
    void Give(std::unique_ptr<CJPEGDecompressor> decompressor);

private:
    std::vector<std::unique_ptr<CJPEGDecompressor>> m_idle;
};

}  // namespace klshared
