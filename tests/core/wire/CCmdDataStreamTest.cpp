#include "core/wire/CCmdDataStream.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/errors/CException.h"

namespace klhelper
{
namespace
{

TEST(CCmdDataStreamTest, NeedsTheFrameHeaderAndTwelveHeaderBytes)
{
    std::vector<std::uint8_t> packet(17);
    for (std::size_t i = 0; i < packet.size(); ++i)
    {
        packet[i] = static_cast<std::uint8_t>(i);
    }
    const CCmdDataStream view(packet.data(), packet.size());
    EXPECT_EQ(view.GetHeader(), packet.data() + 5);

    for (std::size_t size : {16u, 5u, 0u})
    {
        SCOPED_TRACE(size);
        try
        {
            CCmdDataStream(packet.data(), size);
            ADD_FAILURE() << "no exception";
        }
        catch (const CCmdDataStreamException& e)
        {
            EXPECT_EQ(std::string(e.what()),
                      "CCmdDataStream::ValidityCheck(): not enough data: " + std::to_string(size));
        }
    }
    EXPECT_THROW(CCmdDataStream(nullptr, 100), CCmdDataStreamException);
}

}  // namespace
}  // namespace klhelper
