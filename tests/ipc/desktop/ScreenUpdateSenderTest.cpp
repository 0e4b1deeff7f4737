#include "ipc/desktop/ScreenUpdateSender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/decoder/CScreenUpdateDecoder.h"
#include "core/errors/CException.h"
#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"
#include "ipc/desktop/screen/ScreenSource.h"
#include "ipc/desktop/screen/SyntheticScreen.h"
#include "session/channel/CPseudoSocket.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/codec/CodecFixtures.h"

namespace
{

using klhelper::BCommand;
using klshared::CBitmapBuffer;
using klshared::CScreenUpdateDecoder;
using klshared::ScreenUpdateSender;
using klshared::SyntheticScreen;

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 400;
const klhelper::ParticipantIdentifier kPartner(0x1234567800000002LL);

// The partner's end: every command travels in its wire form, display
// parameters make the screen's bitmap, screen updates go through the
// product's decoder into it.
struct Partner
{
    std::vector<BCommand> received;
    // The decoder's answers to acknowledgement requests.
    std::vector<std::shared_ptr<BCommand>> acknowledgements;
    std::shared_ptr<CBitmapBuffer> screen;
    CScreenUpdateDecoder decoder;
    // Refuses the command of this number (counted from 0), once.
    int failAt = -1;

    ScreenUpdateSender::SendFunction Send()
    {
        return [this](BCommand& command)
        {
            if (static_cast<int>(received.size()) == failAt)
            {
                failAt = -1;
                return false;
            }
            const auto wire = command.Serialize();
            BCommand arrived;
            EXPECT_EQ(arrived.Parse(wire.Data(), static_cast<std::int32_t>(wire.Length())),
                      static_cast<std::int32_t>(wire.Length()));
            Take(arrived);
            received.push_back(arrived);
            return true;
        };
    }

    void Take(const BCommand& command)
    {
        if (command.GetCommandType() == 1)
        {
            screen = std::make_shared<CBitmapBuffer>(
                command.GetParamUInt(0).second, command.GetParamUInt(1).second,
                command.GetParamUInt(2).second, 0, klshared::Dimensions{},
                CBitmapBuffer::ColorFormat::Default);
            std::fill(screen->GetData(), screen->GetData() + screen->GetSize(), 0x5A);
        }
        else if (command.GetCommandType() == 2 && screen)
        {
            auto reply = decoder.Decode(command, screen, {}, true);
            EXPECT_EQ(reply != nullptr, command.HasParam(6));
            if (reply)
            {
                acknowledgements.push_back(std::move(reply));
            }
        }
    }
};

bool InRect(const CRect& rect, std::uint32_t x, std::uint32_t y)
{
    return static_cast<std::int32_t>(x) >= rect.left && static_cast<std::int32_t>(x) < rect.right &&
           static_cast<std::int32_t>(y) >= rect.top && static_cast<std::int32_t>(y) < rect.bottom;
}

// The largest channel difference inside and outside the gradient strip.
std::pair<int, int> Differences(const SyntheticScreen& pattern, std::uint64_t frame,
                                const CBitmapBuffer& decoded, std::uint32_t keys = 0)
{
    const auto expected = pattern.Render(frame, keys);
    const CRect strip = pattern.GetGradientStrip();
    int inside = 0;
    int outside = 0;
    for (std::uint32_t y = 0; y < pattern.GetHeight(); ++y)
    {
        for (std::uint32_t x = 0; x < pattern.GetWidth(); ++x)
        {
            const int difference =
                kltest::WorstChannelDifference(*expected->Pixel32(x, y), *decoded.Pixel32(x, y));
            int& worst = InRect(strip, x, y) ? inside : outside;
            worst = std::max(worst, difference);
        }
    }
    return {inside, outside};
}

TEST(ScreenUpdateSenderTest, TheDecodedScreenFollowsThePatternFrameByFrame)
{
    // Only the gradient strip has enough colours for JPEG; everything else
    // goes as colour indexes and must arrive exactly.
    struct Case
    {
        int quality;
        int gradientTolerance;
    };
    const Case cases[] = {{100, 0}, {80, 6}, {30, 12}};
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.quality);
        const SyntheticScreen pattern(kWidth, kHeight);
        Partner partner;
        ScreenUpdateSender sender(pattern, partner.Send(), {3, kPartner, each.quality});
        for (std::uint64_t frame = 0; frame < 60; frame += (frame < 10 ? 1 : 7))
        {
            SCOPED_TRACE(frame);
            ASSERT_TRUE(sender.SendFrame(frame));
            ASSERT_TRUE(partner.screen);
            const auto [inside, outside] = Differences(pattern, frame, *partner.screen);
            EXPECT_LE(inside, each.gradientTolerance);
            EXPECT_EQ(outside, 0);
            EXPECT_EQ(pattern.ReadCounter(*partner.screen), frame);
        }
    }
}

TEST(ScreenUpdateSenderTest, EncodingOnSeveralThreadsSendsTheSameCommandsInTheSameOrder)
{
    // The wire bytes of every command, frames with keys and a start over
    // among them, against the sender that encodes on its own thread alone.
    const SyntheticScreen pattern(kWidth, kHeight);
    auto wire = [&](unsigned threads)
    {
        std::vector<std::vector<std::uint8_t>> commands;
        ScreenUpdateSender::Options options{3, kPartner, 80};
        options.encodingThreads = threads;
        ScreenUpdateSender sender(
            pattern,
            [&](BCommand& command)
            {
                const auto bytes = command.Serialize();
                commands.emplace_back(bytes.Data(), bytes.Data() + bytes.Length());
                return true;
            },
            options);
        for (std::uint64_t frame = 0; frame < 12; ++frame)
        {
            if (frame == 7)
            {
                sender.Restart();
            }
            EXPECT_TRUE(sender.SendFrame(frame, static_cast<std::uint32_t>(frame / 3)));
        }
        return commands;
    };
    const auto alone = wire(1);
    // Display parameters, several updates and a request a frame at least.
    ASSERT_GT(alone.size(), 36u);
    for (const unsigned threads : {2u, 4u})
    {
        SCOPED_TRACE(threads);
        const auto together = wire(threads);
        ASSERT_EQ(together.size(), alone.size());
        for (std::size_t i = 0; i < alone.size(); ++i)
        {
            EXPECT_TRUE(together[i] == alone[i]) << "command " << i;
        }
    }
}

TEST(ScreenUpdateSenderTest, KeysShowAndTheWholeScreenMovesWhereAsked)
{
    // A key changes the next frame where the partner reads its count; the
    // moving screen changes the whole of every grid row but the counter's in
    // every frame.
    struct Case
    {
        SyntheticScreen::Motion motion;
        // Grid rows with an update in a frame after the first.
        std::uint32_t rowsChanged;
        // Whole-width updates among them.
        std::uint32_t wholeRows;
    };
    const std::uint32_t rows = (kHeight + 63) / 64;
    const Case cases[] = {{SyntheticScreen::Motion::Block, 2, 0},
                          {SyntheticScreen::Motion::Everything, rows, rows - 1}};
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.wholeRows);
        const SyntheticScreen pattern(kWidth, kHeight, each.motion);
        Partner partner;
        ScreenUpdateSender sender(pattern, partner.Send(), {3, kPartner, 100});
        for (std::uint64_t frame = 0; frame < 8; ++frame)
        {
            SCOPED_TRACE(frame);
            const auto keys = static_cast<std::uint32_t>(frame * 0x01010101u / 3);
            const std::size_t before = partner.received.size();
            ASSERT_TRUE(sender.SendFrame(frame, keys));
            ASSERT_TRUE(partner.screen);
            EXPECT_EQ(Differences(pattern, frame, *partner.screen, keys), std::make_pair(0, 0));
            EXPECT_EQ(pattern.ReadKeys(*partner.screen), keys);
            EXPECT_EQ(pattern.ReadCounter(*partner.screen), frame);
            if (frame > 0)
            {
                std::vector<std::int32_t> tops;
                std::uint32_t whole = 0;
                for (std::size_t i = before; i + 1 < partner.received.size(); ++i)
                {
                    const CRect rect = CScreenUpdateDecoder::ReadWireRect(partner.received[i], 1);
                    tops.push_back(rect.top);
                    whole += rect.Width() == static_cast<std::int64_t>(kWidth) ? 1 : 0;
                }
                std::sort(tops.begin(), tops.end());
                tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
                EXPECT_EQ(tops.size(), each.rowsChanged);
                EXPECT_EQ(whole, each.wholeRows);
            }
        }
    }
    // The key count has cells of its own, apart from the counter's.
    const SyntheticScreen pattern(kWidth, kHeight);
    for (std::uint32_t bit = 0; bit < SyntheticScreen::kCounterBits; ++bit)
    {
        EXPECT_FALSE(pattern.GetKeyCell(bit).Overlaps(pattern.GetCounterCell(bit)));
        EXPECT_TRUE(pattern.GetCounterRow().Contains(pattern.GetKeyCell(bit)));
    }
}

TEST(ScreenUpdateSenderTest, OnlyTheDisplayParametersAndTheChangedBlocksAreSent)
{
    const SyntheticScreen pattern(kWidth, kHeight);
    Partner partner;
    ScreenUpdateSender sender(pattern, partner.Send(), {3, kPartner, 80});
    ASSERT_TRUE(sender.SendFrame(0));

    ASSERT_FALSE(partner.received.empty());
    const BCommand& display = partner.received.front();
    EXPECT_EQ(display.GetCommandType(), 1);
    EXPECT_EQ(display.GetParamUInt(0).second, kWidth);
    EXPECT_EQ(display.GetParamUInt(1).second, kHeight);
    EXPECT_EQ(display.GetParamUInt(2).second, 32u);
    EXPECT_EQ(display.GetParamUInt(12), std::make_pair(4u, 0u));
    EXPECT_EQ(display.GetParamUInt(14).second, 3u);
    // The whole screen: one update per grid row, each the full width, and
    // the acknowledgement request that ends the frame.
    const std::uint32_t rows = (kHeight + 63) / 64;
    ASSERT_EQ(partner.received.size(), 1 + rows + 1);
    for (const BCommand& command : partner.received)
    {
        EXPECT_EQ(command.GetParamUChar(254).second, 4);
        EXPECT_EQ(command.GetParamUInt(245).second, 1u);
        EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(command.GetParam(247)), kPartner);
        EXPECT_EQ(command.GetParamUInt(246).second, 3u);
    }
    for (std::uint32_t row = 0; row < rows; ++row)
    {
        const CRect rect = CScreenUpdateDecoder::ReadWireRect(partner.received[1 + row], 1);
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.right, static_cast<std::int32_t>(kWidth));
        EXPECT_EQ(rect.top, static_cast<std::int32_t>(row * 64));
        EXPECT_EQ(rect.bottom, static_cast<std::int32_t>(std::min(kHeight, (row + 1) * 64)));
    }
    EXPECT_EQ(partner.received.back().GetParamUInt(6), std::make_pair(4u, 1u));
    ASSERT_EQ(partner.acknowledgements.size(), 1u);
    EXPECT_EQ(partner.acknowledgements[0]->GetCommandType(), 3);
    EXPECT_EQ(partner.acknowledgements[0]->GetParamUInt(0).second, 1u);
    EXPECT_EQ(partner.acknowledgements[0]->GetParamUInt(1).second, 3u);

    // The same frame again changes nothing; the next one only the blocks
    // around the moving block and the counter.
    partner.received.clear();
    ASSERT_TRUE(sender.SendFrame(0));
    EXPECT_TRUE(partner.received.empty());
    ASSERT_TRUE(sender.SendFrame(1));
    ASSERT_GE(partner.received.size(), 2u);
    EXPECT_EQ(partner.received.back().GetParamUInt(6), std::make_pair(4u, 2u));
    partner.received.pop_back();
    std::uint64_t bytes = 0;
    for (const BCommand& command : partner.received)
    {
        EXPECT_EQ(command.GetCommandType(), 2);
        const CRect rect = CScreenUpdateDecoder::ReadWireRect(command, 1);
        EXPECT_TRUE(pattern.GetBlockBand().Contains(rect) || pattern.GetCounterRow().Contains(rect))
            << rect.left << "," << rect.top << " " << rect.right << "," << rect.bottom;
        EXPECT_LT(rect.Width(), static_cast<std::int64_t>(kWidth));
        bytes += command.GetParam(5).Length();
    }

    const ScreenUpdateSender::Statistics statistics = sender.GetStatistics();
    EXPECT_EQ(statistics.frames, 3u);
    EXPECT_EQ(statistics.updates, rows + partner.received.size());
    EXPECT_GT(statistics.bytes, bytes);
    EXPECT_GT(statistics.UpdatesPerSecond(), 0.0);
}

// A screen that says where it changed, as the display's damage does: a
// picture of its own that the test paints, the areas it reports, and the
// monitor view it shows, whose size the test may change.
class ReportingScreen : public klshared::ScreenSource
{
public:
    ReportingScreen() { Resize(kWidth, kHeight); }
    std::uint32_t GetWidth() const override { return m_picture->GetWidth(); }
    std::uint32_t GetHeight() const override { return m_picture->GetHeight(); }
    std::vector<CRect> Update(std::uint64_t, std::uint32_t) override
    {
        std::vector<CRect> areas;
        areas.swap(m_reported);
        return areas;
    }
    const CBitmapBuffer& GetPicture() const override { return *m_picture; }
    MonitorView GetMonitorView() const override { return m_view; }

    void Paint(const CRect& area, std::uint32_t colour)
    {
        for (auto y = static_cast<std::uint32_t>(area.top);
             y < static_cast<std::uint32_t>(area.bottom); ++y)
        {
            std::fill(m_picture->Pixel32(static_cast<std::uint32_t>(area.left), y),
                      m_picture->Pixel32(static_cast<std::uint32_t>(area.right - 1), y) + 1,
                      colour);
        }
    }
    void Report(const CRect& area) { m_reported.push_back(area); }
    void Show(MonitorView view) { m_view = view; }
    // A picture of another size, in the first colour.
    void Resize(std::uint32_t width, std::uint32_t height)
    {
        m_picture = std::make_unique<CBitmapBuffer>(width, height, 32, 0,
                                                    klshared::Dimensions{width, height},
                                                    CBitmapBuffer::ColorFormat::Default);
        Paint(CRect(0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)),
              0xFF204060);
    }

private:
    std::unique_ptr<CBitmapBuffer> m_picture;
    std::vector<CRect> m_reported;
    MonitorView m_view;
};

TEST(ScreenUpdateSenderTest, OnlyWhatTheScreenReportsIsComparedAndANewMonitorViewStartsOver)
{
    auto screen = std::make_shared<ReportingScreen>();
    Partner partner;
    ScreenUpdateSender sender(screen, partner.Send(), {3, kPartner, 80});
    ASSERT_TRUE(sender.SendFrame(0));

    // Painted in two places, reported in one: only that one's block goes.
    partner.received.clear();
    screen->Paint(CRect(70, 70, 80, 80), 0xFFFF0000);
    screen->Paint(CRect(300, 300, 310, 310), 0xFF00FF00);
    screen->Report(CRect(70, 70, 80, 80));
    ASSERT_TRUE(sender.SendFrame(1));
    ASSERT_EQ(partner.received.size(), 2u) << "one update and the acknowledgement request";
    const CRect sent = CScreenUpdateDecoder::ReadWireRect(partner.received[0], 1);
    EXPECT_EQ(sent, CRect(64, 64, 128, 128));
    EXPECT_EQ(*partner.screen->Pixel32(75, 75) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(*partner.screen->Pixel32(305, 305) & 0xFFFFFF, 0x204060u) << "not reported";

    // Reported but unchanged: compared, nothing sent.
    partner.received.clear();
    screen->Report(CRect(0, 0, kWidth, kHeight));
    screen->Paint(CRect(300, 300, 310, 310), 0xFF204060);
    ASSERT_TRUE(sender.SendFrame(2));
    EXPECT_TRUE(partner.received.empty());

    // Another monitor shown: display parameters naming it, then all of it.
    partner.received.clear();
    screen->Show({3, 2, -1280, 200});
    ASSERT_TRUE(sender.SendFrame(3));
    ASSERT_FALSE(partner.received.empty());
    const BCommand& display = partner.received.front();
    EXPECT_EQ(display.GetCommandType(), 1);
    EXPECT_EQ(display.GetParamUInt(3).second, 3u);
    EXPECT_EQ(display.GetParamUInt(7).second, 2u);
    EXPECT_EQ(static_cast<std::int32_t>(display.GetParamUInt(9).second), -1280);
    EXPECT_EQ(display.GetParamUInt(10).second, 200u);
    EXPECT_EQ(partner.received.size(), 1 + (kHeight + 63) / 64 + 1);
}

// The partner switches between monitors of other sizes and the view of all
// of them: each view's picture is kept and compared at its own size, and a
// change after the switch reaches the partner like any other.
TEST(ScreenUpdateSenderTest, AViewOfAnotherSizeIsKeptAtItsOwnSize)
{
    struct Case
    {
        const char* name;
        std::uint32_t width;
        std::uint32_t height;
    };
    const Case cases[] = {
        {"all monitors side by side", 2 * kWidth, kHeight},
        {"all monitors one above the other", kWidth, 2 * kHeight},
        {"a smaller monitor", kWidth / 2, kHeight / 2},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        auto screen = std::make_shared<ReportingScreen>();
        screen->Show({2, 0, 0, 0});
        Partner partner;
        ScreenUpdateSender sender(screen, partner.Send(), {3, kPartner, 80});
        ASSERT_TRUE(sender.SendFrame(0));
        std::uint64_t frame = 1;
        // There and back: the first view's picture is the spare on the way
        // back.
        for (const auto& [view, width, height] :
             {std::tuple{klshared::ScreenSource::MonitorView{2, -1, 0, 0}, test.width, test.height},
              std::tuple{klshared::ScreenSource::MonitorView{2, 0, 0, 0}, kWidth, kHeight}})
        {
            screen->Resize(width, height);
            screen->Show(view);
            ASSERT_TRUE(sender.SendFrame(frame++));
            ASSERT_TRUE(partner.screen);
            ASSERT_EQ(partner.screen->GetWidth(), width);
            ASSERT_EQ(partner.screen->GetHeight(), height);

            partner.received.clear();
            // At the right edge, in one block.
            const CRect changed(static_cast<std::int32_t>(width) - 10, 0,
                                static_cast<std::int32_t>(width), 10);
            screen->Paint(changed, 0xFFFF0000);
            screen->Report(changed);
            ASSERT_TRUE(sender.SendFrame(frame++));
            EXPECT_EQ(partner.received.size(), 2u) << "one update and the acknowledgement request";
            for (std::uint32_t y = 0; y < height; ++y)
            {
                for (std::uint32_t x = 0; x < width; ++x)
                {
                    ASSERT_EQ(*partner.screen->Pixel32(x, y) & 0xFFFFFF,
                              *screen->GetPicture().Pixel32(x, y) & 0xFFFFFF)
                        << "at " << x << "," << y;
                }
            }
        }
    }
}

// A meeting's screen goes to the meeting's screen stream, whose ID the
// network side gives it: no partner, no stream ID of the sender's own; it
// still decodes to the pattern.
TEST(ScreenUpdateSenderTest, InAMeetingEveryCommandGoesToTheScreenStream)
{
    const SyntheticScreen pattern(kWidth, kHeight);
    Partner partner;
    ScreenUpdateSender::Options options{3, kPartner, 80};
    options.toMeeting = true;
    ScreenUpdateSender sender(pattern, partner.Send(), options);
    ASSERT_TRUE(sender.SendFrame(0));
    ASSERT_TRUE(sender.SendFrame(1));
    ASSERT_GT(partner.received.size(), 2u);
    for (const BCommand& command : partner.received)
    {
        EXPECT_EQ(command.GetParamUChar(254).second, 4);
        EXPECT_EQ(command.GetParamUInt(245).second, 3u);
        EXPECT_FALSE(command.HasParam(246));
        EXPECT_FALSE(command.HasParam(247));
    }
    EXPECT_EQ(partner.received.front().GetParamUInt(14).second, 3u);
    ASSERT_TRUE(partner.screen);
    EXPECT_EQ(Differences(pattern, 1, *partner.screen).second, 0);
    EXPECT_EQ(pattern.ReadCounter(*partner.screen), 1u);
}

TEST(ScreenUpdateSenderTest, AMeetingsWholeScreenIsWhereAParticipantWhoJoinedLaterBegins)
{
    // The meeting's stream starts over (bit 0 of the stream's command flags,
    // 244) exactly at the display parameters of a whole screen: first and
    // after every restart, never within the changes between them.
    const SyntheticScreen pattern(kWidth, kHeight);
    for (const bool meeting : {true, false})
    {
        SCOPED_TRACE(meeting);
        Partner partner;
        ScreenUpdateSender::Options options{3, kPartner, 80};
        options.toMeeting = meeting;
        ScreenUpdateSender sender(pattern, partner.Send(), options);
        ASSERT_TRUE(sender.SendFrame(0));
        ASSERT_TRUE(sender.SendFrame(1));
        sender.Restart();
        ASSERT_TRUE(sender.SendFrame(2));
        std::vector<std::size_t> startsOver;
        std::vector<std::size_t> display;
        for (std::size_t i = 0; i < partner.received.size(); ++i)
        {
            const BCommand& command = partner.received[i];
            if (command.GetCommandType() == 1)
            {
                display.push_back(i);
            }
            const auto flags = command.GetParamUShort(244);
            if (flags.first != 0)
            {
                EXPECT_EQ(flags.second, 1u);
                startsOver.push_back(i);
            }
        }
        ASSERT_EQ(display.size(), 2u);
        EXPECT_EQ(startsOver, meeting ? display : std::vector<std::size_t>());
    }
}

TEST(ScreenUpdateSenderTest, AFrameCutShortIsFollowedByTheWholeScreen)
{
    // Refuse each command of the second frame in turn: the frame reports the
    // failure, and the next one brings the partner back to the pattern.
    const SyntheticScreen pattern(kWidth, kHeight);
    for (int step = 0;; ++step)
    {
        SCOPED_TRACE(step);
        Partner partner;
        ScreenUpdateSender sender(pattern, partner.Send(), {1, kPartner, 100});
        ASSERT_TRUE(sender.SendFrame(4));
        const int sentBefore = static_cast<int>(partner.received.size());
        partner.failAt = sentBefore + step;
        if (sender.SendFrame(5))
        {
            EXPECT_EQ(partner.failAt, sentBefore + step);
            EXPECT_GT(step, 0);
            break;
        }
        const std::size_t restart = partner.received.size();
        ASSERT_TRUE(sender.SendFrame(6));
        ASSERT_LT(restart, partner.received.size());
        EXPECT_EQ(partner.received[restart].GetCommandType(), 1);
        EXPECT_EQ(Differences(pattern, 6, *partner.screen), std::make_pair(0, 0));
    }
}

TEST(ScreenUpdateSenderTest, ThroughASessionSocketTheCommandsGoToTheNetworkSideOnTheSessionChannel)
{
    const auto endpoint = std::make_shared<kltest::FakeIpcEndpoint>(4, 1);
    kltest::ScopedSessionEndpoint scope(endpoint);
    const auto socket = klshared::CPseudoSocket::GetOrCreate(92001);
    const SyntheticScreen pattern(kWidth, kHeight);
    ScreenUpdateSender sender(pattern, ScreenUpdateSender::ThroughSocket(socket),
                              {3, kPartner, 80});
    ASSERT_TRUE(sender.SendFrame(9));

    const auto sent = endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 1 + (kHeight + 63) / 64 + 1);
    Partner partner;
    for (const auto& each : sent)
    {
        EXPECT_EQ(each.mask, 1u);
        EXPECT_EQ(each.command.GetParamUInt(252).second, 92001u);
        EXPECT_EQ(each.command.GetParamUInt(251).second, 136u);
        partner.Take(each.command);
    }
    ASSERT_TRUE(partner.screen);
    EXPECT_EQ(Differences(pattern, 9, *partner.screen).second, 0);

    // A closed session takes nothing, and the sender says so.
    socket->Close(false);
    EXPECT_FALSE(sender.SendFrame(10));
    EXPECT_FALSE(
        ScreenUpdateSender(pattern, ScreenUpdateSender::ThroughSocket(nullptr), {}).SendFrame(0));
}

TEST(ScreenUpdateSenderTest, ThePatternIsAFunctionOfTheFrameNumber)
{
    const SyntheticScreen pattern(kWidth, kHeight);
    const auto first = pattern.Render(41);
    const auto again = pattern.Render(41);
    ASSERT_EQ(first->GetSize(), again->GetSize());
    EXPECT_TRUE(
        std::equal(first->GetData(), first->GetData() + first->GetSize(), again->GetData()));
    for (const std::uint64_t frame : {0ull, 1ull, 0x80000001ull, 0xFFFFFFFFull, 0x1234ABCDull})
    {
        EXPECT_EQ(pattern.ReadCounter(*pattern.Render(frame)), static_cast<std::uint32_t>(frame));
    }
    // The block moves on by its step and comes back at the left edge.
    EXPECT_EQ(pattern.GetBlock(1).left - pattern.GetBlock(0).left,
              static_cast<std::int32_t>(SyntheticScreen::kBlockStep));
    const std::uint64_t wrap =
        (kWidth - SyntheticScreen::kBlockSize) / SyntheticScreen::kBlockStep + 1;
    EXPECT_LT(pattern.GetBlock(wrap).left, pattern.GetBlock(wrap - 1).left);
    EXPECT_TRUE(pattern.GetBlockBand().Contains(pattern.GetBlock(wrap - 1)));
    EXPECT_THROW(SyntheticScreen(SyntheticScreen::kMinimumWidth - 1, kHeight),
                 klhelper::CException);
    EXPECT_THROW(SyntheticScreen(kWidth, SyntheticScreen::kMinimumHeight - 1),
                 klhelper::CException);
}

}  // namespace
