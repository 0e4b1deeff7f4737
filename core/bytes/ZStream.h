#pragma once

#include <cstdint>

#include <zlib.h>

namespace klhelper
{

// One zlib stream (zlib format: header and Adler-32 checksum). Held by the
// stream compression buffer, which uses it only under its own lock.
class ZStream
{
public:
    virtual ~ZStream() = default;

protected:
    ZStream() = default;
    ZStream(const ZStream&) = delete;
    ZStream& operator=(const ZStream&) = delete;
};

// A compressing stream whose level and strategy follow the compression type:
//   3 → level 6, 4 → level 3, 5 → level 3 run-length, 6 → level 1,
//   7 → level 1 run-length, 8 → level 0 (stored blocks), any other → level 9.
class ZStreamDeflate : public ZStream
{
public:
    explicit ZStreamDeflate(std::uint32_t compressionType);
    ~ZStreamDeflate() override;

    static int LevelForType(std::uint32_t compressionType);
    static int StrategyForType(std::uint32_t compressionType);

    // deflate() on the stream; the caller sets input and output first.
    int Deflate(int flushMode);
    z_stream& Record() { return m_stream; }

private:
    z_stream m_stream{};
};

// A decompressing stream; the window size comes from the zlib header.
class ZStreamInflate : public ZStream
{
public:
    ZStreamInflate();
    ~ZStreamInflate() override;

    // inflate() on the stream; the caller sets input and output first.
    int Inflate(int flushMode);
    z_stream& Record() { return m_stream; }

private:
    z_stream m_stream{};
};

}  // namespace klhelper
