#include "ipc/desktop/IncomingScreenSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "codec/keyboard/KeySender.h"
#include "core/wire/BCommand.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/ScriptedSocket.h"

namespace
{

using klhelper::BCommand;
using klshared::IncomingScreenSession;

IncomingScreenSession::Options SmallScreen()
{
    IncomingScreenSession::Options options;
    options.width = 640;
    options.height = 400;
    options.frameInterval = std::chrono::milliseconds(5);
    return options;
}

TEST(IncomingScreenSessionTest, ThePartnerSeesTheScreenAndItsInputIsLoggedInOrder)
{
    kltest::LogFileCapture log;
    const auto socket = std::make_shared<kltest::ScriptedSocket>();
    IncomingScreenSession session(socket, klhelper::ParticipantIdentifier(7, 3), SmallScreen());
    session.Start();
    // Display parameters first, then screen updates of later frames.
    ASSERT_TRUE(kltest::WaitUntil([&] { return session.GetStatistics().frames >= 3; }));
    const auto sent = socket->Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().GetCommandType(), 1);
    EXPECT_EQ(socket->LastFlags(), 136u);
    EXPECT_EQ(socket->LastMask(), 1u);

    klshared::KeySender keys({});
    keys.SetSendKeySlot([&socket](const BCommand& command, std::int64_t)
                        { socket->Push(command); });
    keys.SendVirtualKey(0x48, 0, false);  // 'H' down and up
    keys.SendUnicode(0x00E9, 0);
    ASSERT_TRUE(log.WaitForLine("Desktop process: input key unicode U+00E9"));
    const std::string text = log.Text();
    const auto down = text.find("input key down 0x48");
    const auto up = text.find("input key up 0x48");
    const auto unicode = text.find("input key unicode U+00E9");
    ASSERT_NE(down, std::string::npos);
    EXPECT_LT(down, up);
    EXPECT_LT(up, unicode);

    // The channel's end ends the session; Stop afterwards only joins.
    socket->Close(false);
    ASSERT_TRUE(kltest::WaitUntil([&] { return session.HasEnded(); }));
    session.Stop();
    EXPECT_TRUE(log.Contains("Desktop process: screen sent, frames="));
}

TEST(IncomingScreenSessionTest, StopEndsASessionWhoseChannelStaysOpen)
{
    const auto socket = std::make_shared<kltest::ScriptedSocket>();
    IncomingScreenSession session(socket, klhelper::ParticipantIdentifier(7, 3), SmallScreen());
    session.Start();
    ASSERT_TRUE(kltest::WaitUntil([&] { return session.GetStatistics().frames >= 1; }));
    const auto start = std::chrono::steady_clock::now();
    session.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(session.HasEnded());
    EXPECT_FALSE(socket->IsClosed());
}

}  // namespace
