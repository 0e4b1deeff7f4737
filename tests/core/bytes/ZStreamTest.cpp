#include "core/bytes/ZStream.h"

#include <gtest/gtest.h>

#include <string>

#include "core/bytes/CStreamData.h"

namespace klhelper
{
namespace
{

// The output of zlib itself for one sync-flushed deflate of the input.
std::string ReferenceDeflate(const std::string& input, int level, int strategy)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
    std::string out(deflateBound(&z, input.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
    EXPECT_NE(z.avail_out, 0u);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

TEST(ZStreamDeflateTest, CompressionTypeSelectsLevelAndStrategy)
{
    const struct
    {
        std::uint32_t type;
        int level;
        int strategy;
    } table[] = {
        {3, 6, Z_DEFAULT_STRATEGY},
        {4, 3, Z_DEFAULT_STRATEGY},
        {5, 3, Z_RLE},
        {6, 1, Z_DEFAULT_STRATEGY},
        {7, 1, Z_RLE},
        {8, 0, Z_DEFAULT_STRATEGY},
        {0, 9, Z_DEFAULT_STRATEGY},
        {1, 9, Z_DEFAULT_STRATEGY},
        {2, 9, Z_DEFAULT_STRATEGY},
        {9, 9, Z_DEFAULT_STRATEGY},
        {0xFFFFFFFF, 9, Z_DEFAULT_STRATEGY},
    };
    // Text with long runs, so that levels and run-length coding give
    // different output.
    std::string input;
    for (int i = 0; i < 400; ++i)
    {
        input += "partner screen " + std::to_string(i * 7919 % 1000) + std::string(i % 13, 'a');
    }
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(ZStreamDeflate::LevelForType(row.type), row.level);
        EXPECT_EQ(ZStreamDeflate::StrategyForType(row.type), row.strategy);

        CStreamData compressor(CStreamData::ModeCompress, row.type);
        ASSERT_TRUE(
            compressor.AddData(input.data(), static_cast<std::uint32_t>(input.size()), true));
        std::string produced(compressor.GetSize(), '\0');
        ASSERT_TRUE(compressor.Read(produced.data(), compressor.GetSize()));
        EXPECT_EQ(produced, ReferenceDeflate(input, row.level, row.strategy));
        if (row.level == 0)
        {
            EXPECT_NE(produced.find(input.substr(0, 1000)), std::string::npos)
                << "stored blocks carry the input verbatim";
        }
    }
}

}  // namespace
}  // namespace klhelper
