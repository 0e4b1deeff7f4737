#include "platform/audio/PlayedRecord.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using klplatform::PlayedRecord;

// Appends of a record of four samples: a null block is silence; once full
// the oldest samples go, also across the ring's end and for a block larger
// than the whole record.
TEST(PlayedRecordTest, KeepsTheLastSamplesInOrder)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<float>> blocks;  // empty: two samples of silence
        std::vector<float> kept;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"less than full", {{1, 2}, {3}}, {1, 2, 3}},
        {"exactly full", {{1, 2, 3, 4}}, {1, 2, 3, 4}},
        {"wraps inside a block", {{1, 2, 3}, {4, 5, 6}}, {3, 4, 5, 6}},
        {"wraps twice", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {6, 7, 8, 9}},
        {"block larger than the record", {{1}, {2, 3, 4, 5, 6, 7}}, {4, 5, 6, 7}},
        {"silence", {{1, 2, 3}, {}}, {2, 3, 0, 0}},
    };
    for (const auto& c : cases)
    {
        PlayedRecord record(4);
        for (const auto& block : c.blocks)
        {
            if (block.empty())
            {
                record.Append(nullptr, 2);
            }
            else
            {
                record.Append(block.data(), block.size());
            }
        }
        EXPECT_EQ(c.kept, record.Samples()) << c.name;
        record.Clear();
        EXPECT_TRUE(record.Samples().empty()) << c.name;
        const float after[] = {9};
        record.Append(after, 1);
        EXPECT_EQ(std::vector<float>{9}, record.Samples()) << c.name;
    }
}

}  // namespace
