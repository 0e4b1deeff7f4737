#include "codec/jpeg/JpegDecompressorPool.h"

namespace klshared
{

std::unique_ptr<CJPEGDecompressor> JpegDecompressorPool::Take()
{
    if (m_idle.empty())
    {
        return std::make_unique<CJPEGDecompressor>(false);
    }
    std::unique_ptr<CJPEGDecompressor> decompressor = std::move(m_idle.back());
    m_idle.pop_back();
    return decompressor;
}

void JpegDecompressorPool::Give(std::unique_ptr<CJPEGDecompressor> decompressor)
{
    if (decompressor && !decompressor->InProgress())
    {
        m_idle.push_back(std::move(decompressor));
    }
}

}  // namespace klshared
