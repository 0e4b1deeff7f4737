#include "session/media/CRemoteAudioSender.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/wire/BCommand.h"
#include "tests/support/LogFileCapture.h"

namespace kltest
{
namespace
{

using klmultimedia::CRemoteAudioSender;

class NotedCapture : public klmultimedia::IRemoteAudioCapture
{
public:
    explicit NotedCapture(std::vector<std::string>& notes) : m_notes(notes) {}
    bool Start(std::uint32_t rate) override
    {
        m_notes.push_back("start " + std::to_string(rate));
        return true;
    }
    void Stop() override { m_notes.push_back("stop"); }
    void SetRate(std::uint32_t rate) override { m_notes.push_back("rate " + std::to_string(rate)); }

private:
    std::vector<std::string>& m_notes;
};

class RemoteAudioSenderTest : public ::testing::Test
{
protected:
    ~RemoteAudioSenderTest() override { klmultimedia::SetRemoteAudioCaptureFactory(nullptr); }

    std::shared_ptr<CRemoteAudioSender> sender =
        std::make_shared<CRemoteAudioSender>(std::weak_ptr<klgui::CServerClientBaseGUI>());
};

TEST_F(RemoteAudioSenderTest, WithoutACaptureItSaysSoAndStaysStopped)
{
    LogFileCapture log(klhelper::LogLevelWarning);
    EXPECT_FALSE(sender->Start());
    EXPECT_FALSE(sender->IsRunning());
    EXPECT_TRUE(log.Contains("no sound capture"));
}

TEST_F(RemoteAudioSenderTest, TheCaptureRunsAtTheSendersRateUntilStopped)
{
    std::vector<std::string> notes;
    int made = 0;
    klmultimedia::SetRemoteAudioCaptureFactory(
        [&](CRemoteAudioSender&)
        {
            ++made;
            return std::make_unique<NotedCapture>(notes);
        });
    sender->SetRate(32000);
    EXPECT_TRUE(sender->Start());
    EXPECT_TRUE(sender->Start());
    sender->SetRate(125000);
    sender->Stop();
    sender->Stop();
    EXPECT_FALSE(sender->IsRunning());
    EXPECT_TRUE(sender->Start());
    EXPECT_EQ(made, 1);
    EXPECT_EQ(notes,
              (std::vector<std::string>{"start 32000", "rate 125000", "stop", "start 125000"}));
    // A running sender stops its capture when it goes.
    sender.reset();
    EXPECT_EQ(notes.back(), "stop");
}

TEST_F(RemoteAudioSenderTest, SubscriptionsEndWithTheirHandleAndOutliveTheSender)
{
    std::vector<int> first;
    std::vector<int> second;
    auto one = sender->Subscribe([&](const klhelper::BCommand& c)
                                 { first.push_back(c.GetCommandType()); });
    {
        auto two = sender->Subscribe([&](const klhelper::BCommand& c)
                                     { second.push_back(c.GetCommandType()); });
        sender->Deliver(klhelper::BCommand(74, 4, nullptr));
    }
    sender->Deliver(klhelper::BCommand(73, 4, nullptr));
    EXPECT_EQ(first, (std::vector<int>{74, 73}));
    EXPECT_EQ(second, std::vector<int>{74});

    CRemoteAudioSender::Subscription moved = std::move(one);
    EXPECT_TRUE(moved.IsConnected());
    EXPECT_FALSE(one.IsConnected());
    sender.reset();
    EXPECT_FALSE(moved.IsConnected());
    moved.Reset();  // the sender is gone: nothing to end
}

}  // namespace
}  // namespace kltest
