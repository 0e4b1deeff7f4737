#include "platform/audio/pulse/PlaybackDriftCorrector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace
{

using klplatform::PlaybackDriftCorrector;

constexpr std::uint32_t kDriftTestFrames = 320;
constexpr std::uint32_t kDriftTestBlockBytes = kDriftTestFrames * sizeof(float);
constexpr std::int64_t kDriftTestTarget = 3;

const std::vector<float> kQuietBlock(kDriftTestFrames, 0.001F);
const std::vector<float> kLoudBlock(kDriftTestFrames, 0.5F);

// A playback whose speakers play exactly as fast as the blocks come, so that
// what it holds changes only with the blocks dropped, and a server that
// answers each query `lag` blocks after it was sent with what the playback
// held when it came.
struct DriftRun
{
    std::uint32_t lag;
    // A quiet block after every this many loud ones (0: none).
    std::uint32_t quietAfter;
    // The speakers fall behind by one block every this many (0: never).
    std::uint32_t slowerEvery;
};

struct DriftOutcome
{
    int drops = 0;
    std::int64_t least = 0;
    std::int64_t most = 0;
    std::int64_t last = 0;
    // A loud block dropped before the wait for a quiet one ran out.
    bool loudDroppedEarly = false;
};

DriftOutcome RunPlayback(const DriftRun& run, std::int64_t startBlocks, int blocks)
{
    struct Query
    {
        std::uint64_t window;
        std::int64_t held;
        int due;
    };
    PlaybackDriftCorrector drift;
    drift.Reset(kDriftTestBlockBytes, kDriftTestTarget);
    std::optional<Query> query;
    std::int64_t held = startBlocks;
    int surplusSince = -1;
    DriftOutcome outcome;
    outcome.least = outcome.most = held;
    for (int block = 0; block < blocks; ++block)
    {
        const bool quiet = run.quietAfter != 0 && block % (run.quietAfter + 1) == run.quietAfter;
        const auto& samples = quiet ? kQuietBlock : kLoudBlock;
        if (drift.SurplusBlocks() > 0 && surplusSince < 0)
        {
            surplusSince = block;
        }
        if (drift.DropBlock(samples.data(), samples.size()))
        {
            ++outcome.drops;
            --held;
            outcome.loudDroppedEarly =
                outcome.loudDroppedEarly || (!quiet && block - surplusSince < 49);
        }
        else if (drift.BlockWritten(query.has_value()))
        {
            query = Query{drift.Window(), held * kDriftTestBlockBytes,
                          block + static_cast<int>(run.lag)};
        }
        if (drift.SurplusBlocks() == 0)
        {
            surplusSince = -1;
        }
        if (run.slowerEvery != 0 && block % run.slowerEvery == run.slowerEvery - 1)
        {
            ++held;
        }
        if (query && query->due <= block)
        {
            drift.Answer(query->window, query->held);
            query.reset();
        }
        outcome.least = std::min(outcome.least, held);
        outcome.most = std::max(outcome.most, held);
    }
    outcome.last = held;
    return outcome;
}

// A playback that holds three blocks beyond its target loses exactly those,
// at quiet blocks where they come within the wait, and never more: however
// late the server answers, and however long the wait for a quiet block
// takes against the window of queries, what is still to drop is not counted
// again (which ran the playback dry).
TEST(PlaybackDriftCorrectorTest, ASurplusIsDroppedOnceAndAtQuietBlocks)
{
    // The quiet blocks of the later cases come right after a window's last
    // query was sent, before its answer.
    for (const auto& run :
         {DriftRun{0, 4, 0}, DriftRun{1, 0, 0}, DriftRun{1, 21, 0}, DriftRun{2, 32, 0},
          DriftRun{3, 16, 0}, DriftRun{4, 64, 0}, DriftRun{5, 33, 0}})
    {
        SCOPED_TRACE(testing::Message() << "lag " << run.lag << ", quiet after " << run.quietAfter);
        const auto outcome = RunPlayback(run, kDriftTestTarget + 3, 600);
        EXPECT_EQ(outcome.drops, 3);
        EXPECT_EQ(outcome.least, kDriftTestTarget);
        EXPECT_EQ(outcome.last, kDriftTestTarget);
        EXPECT_FALSE(outcome.loudDroppedEarly);
    }
}

// Speakers that keep falling behind: the playback stays between its target
// and what it gathers over two rounds of a window of queries and the wait
// for a quiet block (some 100 blocks each): it never runs dry.
TEST(PlaybackDriftCorrectorTest, SlowerSpeakersKeepThePlaybackNearItsTarget)
{
    for (const auto& run : {DriftRun{1, 4, 12}, DriftRun{2, 0, 25}, DriftRun{4, 45, 12}})
    {
        SCOPED_TRACE(testing::Message() << "lag " << run.lag << ", quiet after " << run.quietAfter
                                        << ", slower every " << run.slowerEvery);
        const auto outcome = RunPlayback(run, kDriftTestTarget, 2000);
        EXPECT_GT(outcome.drops, 0);
        EXPECT_GE(outcome.least, kDriftTestTarget);
        EXPECT_LE(outcome.most,
                  kDriftTestTarget + 200 / static_cast<std::int64_t>(run.slowerEvery));
        EXPECT_FALSE(outcome.loudDroppedEarly);
    }
}

// Only four answers of one window count: an answer without a reading starts
// the window again, and one of an earlier window is ignored.
TEST(PlaybackDriftCorrectorTest, AWindowCountsOnlyItsOwnReadings)
{
    PlaybackDriftCorrector drift;
    drift.Reset(kDriftTestBlockBytes, kDriftTestTarget);
    const auto answer = [&](std::optional<std::int64_t> blocks)
    {
        std::uint64_t window = 0;
        for (int written = 0; written < 8; ++written)
        {
            if (drift.BlockWritten(false))
            {
                window = drift.Window();
            }
        }
        ASSERT_NE(window, 0U);
        if (blocks)
        {
            *blocks *= kDriftTestBlockBytes;
        }
        drift.Answer(window, blocks);
    };
    for (int i = 0; i < 3; ++i)
    {
        answer(kDriftTestTarget + 5);
    }
    answer(std::nullopt);
    EXPECT_EQ(drift.SurplusBlocks(), 0U);
    const std::uint64_t stale = drift.Window() - 1;
    drift.Answer(stale, kDriftTestBlockBytes);
    for (int i = 0; i < 3; ++i)
    {
        answer(kDriftTestTarget + 2);
        EXPECT_EQ(drift.SurplusBlocks(), 0U);
    }
    // The least of the four, to the nearest whole block.
    drift.Answer(drift.Window(),
                 (kDriftTestTarget + 1) * kDriftTestBlockBytes + kDriftTestBlockBytes / 4);
    EXPECT_EQ(drift.SurplusBlocks(), 1U);
    // A query waits until the surplus went.
    for (int written = 0; written < 20; ++written)
    {
        EXPECT_FALSE(drift.BlockWritten(false));
    }
}

// The least of a window's four answers beyond the target, to the nearest
// whole block: a reading a little short of a block over (the sink went on
// meanwhile) counts it, and less than half a block over is kept.
TEST(PlaybackDriftCorrectorTest, TheSurplusIsTheNearestWholeBlock)
{
    struct Case
    {
        double surplusBlocks;
        std::uint32_t dropped;
    };
    for (const auto [surplusBlocks, dropped] :
         {Case{0.4, 0}, Case{0.5, 1}, Case{0.9, 1}, Case{1.25, 1}, Case{1.6, 2}})
    {
        SCOPED_TRACE(testing::Message() << surplusBlocks << " blocks over");
        PlaybackDriftCorrector drift;
        drift.Reset(kDriftTestBlockBytes, kDriftTestTarget);
        const auto least =
            static_cast<std::int64_t>((kDriftTestTarget + surplusBlocks) * kDriftTestBlockBytes);
        // The least comes last, after three answers a block above it.
        for (int answer = 0; answer < 4; ++answer)
        {
            std::uint64_t window = 0;
            for (int written = 0; written < 8; ++written)
            {
                if (drift.BlockWritten(false))
                {
                    window = drift.Window();
                }
            }
            ASSERT_NE(window, 0U);
            EXPECT_EQ(drift.SurplusBlocks(), 0U);
            drift.Answer(window, answer < 3 ? least + kDriftTestBlockBytes : least);
        }
        EXPECT_EQ(drift.SurplusBlocks(), dropped);
    }
}

}  // namespace
