#include "platform/audio/pulse/CaptureBlockAlignment.h"

#include <gtest/gtest.h>

#include <functional>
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
    // The number of the first cut after which samples were dropped (-1: none).
    int firstDropCut = -1;
    // What waited after each cut, the drop taken.
    std::vector<std::size_t> waiting;
};

// The capture as the voice device runs it: each fragment appended, every
// whole block cut from the front, then the alignment asked about the rest.
AlignOutcome RunAlignment(const std::function<AlignFragment(int)>& fragment, int fragments)
{
    CaptureBlockAlignment alignment;
    alignment.Reset(kAlignTestBlock);
    std::vector<float> captured;
    AlignOutcome outcome;
    for (int index = 0; index < fragments; ++index)
    {
        const AlignFragment next = fragment(index);
        captured.insert(captured.end(), next.samples, next.level);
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
        const std::size_t drop = alignment.Cut(captured.data(), captured.size());
        EXPECT_LE(drop, captured.size());
        captured.erase(captured.begin(), captured.begin() + static_cast<std::ptrdiff_t>(drop));
        if (drop > 0 && outcome.firstDropCut < 0)
        {
            outcome.firstDropCut = static_cast<int>(outcome.waiting.size());
        }
        outcome.dropped += drop;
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
        std::size_t dropped;
        // The most that waits after a cut at the end (a block's worth: any).
        std::size_t waitingAtEnd;
    };
    const std::vector<Case> cases = {
        // 10-ms fragments after a short first one (measured on a null
        // sink's monitor): every block waited 9.5 ms for 8 samples.
        {"short first fragment", [](int i) { return i == 0 ? 152U : 160U; }, 152, 0},
        {"aligned 10-ms fragments", [](int) { return 160U; }, 0, 0},
        {"fragments of a block", [](int) { return 320U; }, 0, 0},
        {"fragments of a block and a half", [](int) { return 480U; }, 0, 160},
        // 1024 samples at 48 kHz and at 44.1 kHz, resampled to 16 kHz: their
        // blocks wait less than a quarter block now and then.
        {"fragments of 341.33 samples", [](int i) { return i % 3 == 0 ? 342U : 341U; }, 0,
         kAlignTestBlock},
        {"fragments of 371.5 samples", [](int i) { return i % 2 == 0 ? 372U : 371U; }, 0,
         kAlignTestBlock},
        // A shift in the middle (the server re-rendered what its sink had
        // ahead when a player joined it): aligned again.
        {"shifted fragments", [](int i) { return i == 0     ? 152U
                                                 : i == 200 ? 97U
                                                            : 160U; }, 152 + 97,
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const AlignOutcome outcome = RunAlignment(
            [&c](int i) {
                return AlignFragment{c.size(i), kAlignTestQuiet};
            },
            2000);
        EXPECT_EQ(outcome.dropped, c.dropped);
        EXPECT_LE(MostWaitingOfLast(outcome, 50), c.waitingAtEnd);
    }
}

TEST(CaptureBlockAlignmentTest, DropsAtAQuietPointOnly)
{
    // Loud from the start for two seconds, then quiet.
    const AlignOutcome outcome = RunAlignment(
        [](int i) {
            return AlignFragment{i == 0 ? 152U : 160U, i < 200 ? kAlignTestLoud : kAlignTestQuiet};
        },
        400);
    EXPECT_EQ(outcome.dropped, 152U);
    // The samples that wait after cut k came with fragment 2k + 2: the first
    // quiet ones with fragment 200.
    EXPECT_EQ(outcome.firstDropCut, 99);
}

TEST(CaptureBlockAlignmentTest, LosesNoMoreThanAFragmentInTenSeconds)
{
    // A source whose fragments drift against the blocks (a sample short in
    // every seventh): the blocks fall out of step again after each drop.
    const int fragments = 6000;  // a minute
    const AlignOutcome outcome = RunAlignment(
        [](int i) {
            return AlignFragment{i % 7 == 6 ? 159U : 160U, kAlignTestQuiet};
        },
        fragments);
    EXPECT_GT(outcome.dropped, 0U);
    EXPECT_LE(outcome.dropped, 7U * 160U);
}

TEST(CaptureBlockAlignmentTest, ResetForgetsTheWindow)
{
    CaptureBlockAlignment alignment;
    alignment.Reset(kAlignTestBlock);
    const std::vector<float> waiting(152, kAlignTestQuiet);
    for (int cut = 0; cut < 24; ++cut)
    {
        EXPECT_EQ(alignment.Cut(waiting.data(), waiting.size()), 0U);
    }
    alignment.Reset(kAlignTestBlock);
    // A new stream starts its own window: 24 cuts more are not enough.
    for (int cut = 0; cut < 24; ++cut)
    {
        EXPECT_EQ(alignment.Cut(waiting.data(), waiting.size()), 0U);
    }
    EXPECT_EQ(alignment.Cut(waiting.data(), waiting.size()), 152U);
}
