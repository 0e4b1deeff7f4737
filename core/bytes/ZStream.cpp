#include "core/bytes/ZStream.h"

#include "core/logging/Logging.h"

namespace klhelper
{

namespace
{
// The zlib version the streams announce; zlib accepts any 1.x library.
constexpr const char* kAnnouncedZlibVersion = "1.2.5";
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;
}  // namespace

int ZStreamDeflate::LevelForType(std::uint32_t compressionType)
{
    switch (compressionType)
    {
        case 3:
            return 6;
        case 4:
        case 5:
            return 3;
        case 6:
        case 7:
            return 1;
        case 8:
            return 0;
        default:
            return 9;
    }
}

int ZStreamDeflate::StrategyForType(std::uint32_t compressionType)
{
    return compressionType == 5 || compressionType == 7 ? Z_RLE : Z_DEFAULT_STRATEGY;
}

ZStreamDeflate::ZStreamDeflate(std::uint32_t compressionType)
{
    const int result = deflateInit2_(&m_stream, LevelForType(compressionType), Z_DEFLATED,
                                     kWindowBits, kMemoryLevel, StrategyForType(compressionType),
                                     kAnnouncedZlibVersion, static_cast<int>(sizeof(z_stream)));
    if (result != Z_OK && GetLogLevel() <= LogLevelError)
    {
        Log(LogFormat(L"ZStreamDeflate deflateInit(): %1%") % result, LogLevelError);
    }
}

ZStreamDeflate::~ZStreamDeflate()
{
    deflateEnd(&m_stream);
}

int ZStreamDeflate::Deflate(int flushMode)
{
    return deflate(&m_stream, flushMode);
}

ZStreamInflate::ZStreamInflate()
{
    const int result =
        inflateInit_(&m_stream, kAnnouncedZlibVersion, static_cast<int>(sizeof(z_stream)));
    if (result != Z_OK && GetLogLevel() <= LogLevelError)
    {
        Log(LogFormat(L"ZStreamInflate inflateInit(): %1%") % result, LogLevelError);
    }
}

ZStreamInflate::~ZStreamInflate()
{
    inflateEnd(&m_stream);
}

int ZStreamInflate::Inflate(int flushMode)
{
    return inflate(&m_stream, flushMode);
}

}  // namespace klhelper
