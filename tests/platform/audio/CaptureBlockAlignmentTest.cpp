#include "platform/audio/pulse/CaptureBlockAlignment.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{

using klplatform::CaptureBlockAlignment;

constexpr std::size_t kAlignTestBlock = 320;
constexpr float kAlignTestQuiet = 0.001F;
constexpr float kAlignTestLoud = 0.5F;

struct AlignFragment
{
    std::size_t samples;
    float level;
};

struct AlignOutcome
{
    std::size_t dropped = 0;
    std::size_t drops = 0;
    std::size_t padded = 0;
    // The number of the first cut after which samples were dropped (-1: none).
    int firstDropCut = -1;
    // What waited after each cut, the drop taken.
    std::vector<std::size_t> waiting;
};

// The capture as the voice device runs it: each fragment appended, every
// whole block cut from the front, then the alignment asked about the rest
// (unless `aligned` is false: the blocks as they were cut without it).
AlignOutcome RunAlignment(const std::function<AlignFragment(int)>& fragment, int fragments,
                          bool aligned = true)
{
    CaptureBlockAlignment alignment;
    alignment.Reset();
    std::vector<float> captured;
    AlignOutcome outcome;
    for (int index = 0; index < fragments; ++index)
    {
        const AlignFragment next = fragment(index);
        captured.insert(captured.end(), next.samples, next.level);
        const std::size_t pad =
            aligned ? alignment.Appended(next.samples, captured.size(), kAlignTestBlock) : 0;
        captured.insert(captured.begin(), pad, 0.0F);
        outcome.padded += pad;
        bool cut = false;
        while (captured.size() >= kAlignTestBlock)
        {
            captured.erase(captured.begin(), captured.begin() + kAlignTestBlock);
            cut = true;
        }
        if (!cut)
        {
            continue;
        }
        const std::size_t drop =
            aligned ? alignment.Cut(captured.data(), captured.size(), kAlignTestBlock) : 0;
        EXPECT_LE(drop, captured.size());
        captured.erase(captured.begin(), captured.begin() + static_cast<std::ptrdiff_t>(drop));
        if (drop > 0 && outcome.firstDropCut < 0)
        {
            outcome.firstDropCut = static_cast<int>(outcome.waiting.size());
        }
        outcome.dropped += drop;
        outcome.drops += drop > 0 ? 1 : 0;
        outcome.waiting.push_back(captured.size());
    }
    return outcome;
}

std::size_t MostWaitingOfLast(const AlignOutcome& outcome, std::size_t cuts)
{
    std::size_t most = 0;
    for (std::size_t i = outcome.waiting.size() - cuts; i < outcome.waiting.size(); ++i)
    {
        most = std::max(most, outcome.waiting[i]);
    }
    return most;
}

}  // namespace

TEST(CaptureBlockAlignmentTest, DropsOnlyWhatWaitsBehindEveryBlock)
{
    struct Case
    {
        std::string name;
        std::function<std::size_t(int)> size;
        // The fragments before this one are loud.
        int loudBefore;
        std::size_t dropped;
        // The most that waits after a cut at the end, where the alignment
        // decides it (where it leaves the fragments alone, what waits is
        // theirs: no more than without it).
        std::optional<std::size_t> waitingAtEnd;
    };
    const std::vector<Case> cases = {
        // 10-ms fragments after a short first one (measured on a null
        // sink's monitor): every block waited 9.5 ms for 8 samples, until
        // the start was padded.
        {"short first fragment", [](int i) { return i == 0 ? 152U : 160U; }, 0, 0, 0},
        {"aligned 10-ms fragments", [](int) { return 160U; }, 0, 0, 0},
        {"fragments of a block", [](int) { return 320U; }, 0, 0, 0},
        {"fragments of a block and a half", [](int) { return 480U; }, 0, 0, 160},
        // 1024 samples at 48 kHz and at 44.1 kHz, resampled to 16 kHz: their
        // blocks wait less than a quarter block now and then.
        {"fragments of 341.33 samples", [](int i) { return i % 3 == 0 ? 342U : 341U; }, 0, 0,
         std::nullopt},
        {"fragments of 371.5 samples", [](int i) { return i % 2 == 0 ? 372U : 371U; }, 0, 0,
         std::nullopt},
        // A shift in the middle (the server re-rendered what its sink had
        // ahead when a player joined it): aligned again.
        {"shifted fragments", [](int i) { return i == 0     ? 152U
                                                 : i == 200 ? 97U
                                                            : 160U; }, 0, 97,
         0},
        // A noisy microphone whose fragments shift again before its first
        // pause: what is dropped there is what waits then.
        {"shifted while loud", [](int i) { return i == 2     ? 152U
                                                  : i == 300 ? 167U
                                                             : 160U; }, 600,
         152 + 7, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto fragment = [&c](int i) {
            return AlignFragment{c.size(i), i < c.loudBefore ? kAlignTestLoud : kAlignTestQuiet};
        };
        const int fragments = 2000;
        const AlignOutcome outcome = RunAlignment(fragment, fragments);
        EXPECT_EQ(outcome.dropped, c.dropped);
        const std::size_t waitingAtEnd = MostWaitingOfLast(outcome, 50);
        EXPECT_LE(waitingAtEnd, MostWaitingOfLast(RunAlignment(fragment, fragments, false), 50));
        if (c.waitingAtEnd)
        {
            EXPECT_LE(waitingAtEnd, *c.waitingAtEnd);
        }
    }
}

TEST(CaptureBlockAlignmentTest, PadsAShortFirstFragmentSoThatNoBlockWaits)
{
    struct Case
    {
        std::string name;
        std::size_t first;
        std::size_t then;
        std::size_t padded;
        // The most that waits after any cut, from the first.
        std::size_t waiting;
    };
    const std::vector<Case> cases = {
        {"a little short", 152, 160, 8, 0},
        {"most of a fragment short", 40, 160, 120, 0},
        {"whole", 160, 160, 0, 0},
        // Not a short fragment: left to the drops (what waits is less than
        // a quarter block here).
        {"longer", 200, 160, 0, 40},
        // Fragments of a block and a half: never more than a block's zeros.
        {"short against long fragments", 100, 480, 60, 160},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const AlignOutcome outcome = RunAlignment(
            [&c](int i) {
                return AlignFragment{i == 0 ? c.first : c.then, kAlignTestQuiet};
            },
            200);
        EXPECT_EQ(outcome.padded, c.padded);
        EXPECT_EQ(outcome.dropped, 0U);
        EXPECT_LE(MostWaitingOfLast(outcome, outcome.waiting.size()), c.waiting);
    }
}

TEST(CaptureBlockAlignmentTest, DropsAtAQuietPointOnly)
{
    // Loud from the start for two seconds, then quiet; the fragments shift
    // after the first block.
    const AlignOutcome outcome = RunAlignment(
        [](int i) {
            return AlignFragment{i == 2 ? 152U : 160U, i < 200 ? kAlignTestLoud : kAlignTestQuiet};
        },
        400);
    EXPECT_EQ(outcome.dropped, 152U);
    // The samples that wait after cut k came with fragment 2k + 2: the first
    // quiet ones with fragment 200.
    EXPECT_EQ(outcome.firstDropCut, 99);
}

TEST(CaptureBlockAlignmentTest, LeavesFragmentsThatDriftAgainstTheBlocksAlone)
{
    // A source whose fragments drift against the blocks (a sample short in
    // every seventh): the blocks fall out of step again after a drop, and
    // the next would be as wasted.
    const int fragments = 6000;  // a minute
    const AlignOutcome outcome = RunAlignment(
        [](int i) {
            return AlignFragment{i % 7 == 6 ? 159U : 160U, kAlignTestQuiet};
        },
        fragments);
    EXPECT_EQ(outcome.drops, 1U);
    EXPECT_LE(outcome.dropped, 160U);
}

TEST(CaptureBlockAlignmentTest, ResetForgetsTheWindow)
{
    CaptureBlockAlignment alignment;
    alignment.Reset();
    const std::vector<float> waiting(152, kAlignTestQuiet);
    const auto cut = [&alignment, &waiting]
    { return alignment.Cut(waiting.data(), waiting.size(), kAlignTestBlock); };
    for (int i = 0; i < 24; ++i)
    {
        EXPECT_EQ(cut(), 0U);
    }
    alignment.Reset();
    // A new stream starts its own window: 24 cuts more are not enough.
    for (int i = 0; i < 24; ++i)
    {
        EXPECT_EQ(cut(), 0U);
    }
    EXPECT_EQ(cut(), 152U);
    // Then fragments that drift leave it alone (a quarter block waits
    // again) until a new stream.
    EXPECT_EQ(cut(), 0U);
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ(cut(), 0U);
    }
    alignment.Reset();
    for (int i = 0; i < 24; ++i)
    {
        EXPECT_EQ(cut(), 0U);
    }
    EXPECT_EQ(cut(), 152U);
}
