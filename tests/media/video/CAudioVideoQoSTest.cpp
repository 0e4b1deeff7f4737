#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/logging/Logging.h"
#include "media/video/CAudioVideoQoS.h"
#include "media/voip/VoiceSessionDirectory.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ManualMeasurementClock.h"

namespace
{
using klhelper::ParticipantIdentifier;
using klmultimedia::CAudioVideoQoS;

class QoSTestSession : public klgui::CServerClientBaseGUI
{
public:
    using CServerClientBaseGUI::CServerClientBaseGUI;
    int GetEndpointSide() const override { return 2; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }
};

// One session sending video and a fresh shared tracker state on a manual
// clock (no other handle lives while a test runs).
class AudioVideoQoSTest : public ::testing::Test
{
protected:
    AudioVideoQoSTest() { session->SetActiveAVChannels(3); }

    std::shared_ptr<QoSTestSession> MakeSession()
    {
        return std::make_shared<QoSTestSession>(klshared::CreateConnectParam(nullptr, false));
    }

    // A partner that watches the own video and acknowledges.
    void AddWatcher(const ParticipantIdentifier& partner)
    {
        qos.UpdateParticipant(session, partner, std::nullopt, true, std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt);
        qos.SetSubscribedToVideo(session, partner, true);
    }

    void SendFrames(std::uint32_t first, std::uint32_t last)
    {
        for (std::uint32_t sequence = first; sequence <= last; ++sequence)
        {
            qos.OnFrameSent(sequence, clock->NowMicroseconds(), 1000);
        }
    }

    bool Acknowledge(const ParticipantIdentifier& partner, std::uint32_t sequence,
                     std::uint32_t divisor = 2)
    {
        return qos.OnFrameAcknowledged(partner, sequence, divisor, bandwidth, frameSize);
    }

    const ParticipantIdentifier alice{1, 10};
    const ParticipantIdentifier bob{1, 11};
    std::shared_ptr<kltest::ManualMeasurementClock> clock =
        std::make_shared<kltest::ManualMeasurementClock>();
    std::shared_ptr<QoSTestSession> session = MakeSession();
    CAudioVideoQoS qos{clock};
    std::uint32_t bandwidth = 0;
    std::uint32_t frameSize = 0;
};

TEST_F(AudioVideoQoSTest, FrameRateLimitFollowsTheSlowestPartnersLag)
{
    AddWatcher(alice);
    AddWatcher(bob);
    SendFrames(1, 20);
    ASSERT_FALSE(Acknowledge(alice, 20));
    const struct
    {
        std::uint32_t lag;
        std::uint32_t limit;
    } cases[] = {{0, 26}, {4, 26}, {5, 12}, {6, 12}, {7, 6}, {10, 6}, {11, 2}, {40, 2}};
    std::uint32_t sent = 20;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "lag " << c.lag);
        // Bob is the slower one; Alice always keeps up.
        Acknowledge(bob, sent);
        SendFrames(sent + 1, sent + c.lag);
        sent += c.lag;
        Acknowledge(alice, sent);
        EXPECT_EQ(qos.GetFrameRateLimit(), c.limit);
    }

    // A partner that is ignored or left the video no longer holds it back.
    qos.SetIgnored(bob, true);
    EXPECT_TRUE(qos.IsAnyParticipantIgnored());
    EXPECT_EQ(qos.GetFrameRateLimit(), 26u);
    qos.SetIgnored(bob, false);
    qos.SetSubscribedToVideo(session, bob, false);
    EXPECT_EQ(qos.GetFrameRateLimit(), 26u);
    // Nor does any partner once the session stops sending video.
    qos.SetSubscribedToVideo(session, bob, true);
    session->SetActiveAVChannels(1);
    SendFrames(sent + 1, sent + 11);
    EXPECT_EQ(qos.GetFrameRateLimit(), 2u);  // no eligible partner: the minimum is 0
}

TEST_F(AudioVideoQoSTest, WithoutPartnersOnlyTheSentCountMatters)
{
    EXPECT_EQ(qos.GetFrameRateLimit(), 26u);
    EXPECT_FALSE(qos.AreAllParticipantsDisconnected());
    SendFrames(1, 4);
    EXPECT_EQ(qos.GetFrameRateLimit(), 26u);
    SendFrames(5, 11);
    EXPECT_EQ(qos.GetFrameRateLimit(), 2u);
}

TEST_F(AudioVideoQoSTest, AnUnreachablePartnerForcesTheLowestLimit)
{
    const kltest::LogFileCapture log(klhelper::LogLevelInfo);
    AddWatcher(alice);
    AddWatcher(bob);
    SendFrames(1, 5);
    Acknowledge(alice, 5);
    Acknowledge(bob, 5);
    clock->AdvanceMilliseconds(5000);
    SendFrames(6, 6);
    EXPECT_EQ(qos.GetFrameRateLimit(), 26u);

    clock->AdvanceMilliseconds(5001);
    SendFrames(7, 7);
    EXPECT_EQ(qos.GetFrameRateLimit(), 2u);  // both silent for 10001 ms
    EXPECT_TRUE(qos.AreAllParticipantsDisconnected());
    Acknowledge(alice, 7);
    EXPECT_FALSE(qos.AreAllParticipantsDisconnected());
    EXPECT_EQ(qos.GetFrameRateLimit(), 2u);  // Bob still silent, though nobody lags
    Acknowledge(bob, 7);
    EXPECT_EQ(qos.GetFrameRateLimit(), 26u);

    // The reset makes every partner reachable until it times out anew.
    clock->AdvanceMilliseconds(20000);
    SendFrames(8, 8);
    ASSERT_EQ(qos.GetFrameRateLimit(), 2u);
    qos.ResetAll();
    EXPECT_FALSE(qos.AreAllParticipantsDisconnected());
    EXPECT_TRUE(log.Contains("QoS: Invalid connection to "));
}

TEST_F(AudioVideoQoSTest, AcknowledgementOfAFrameNeverSentIsIgnored)
{
    const kltest::LogFileCapture log(klhelper::LogLevelWarning);
    AddWatcher(alice);
    SendFrames(1, 20);
    Acknowledge(alice, 20);
    EXPECT_FALSE(Acknowledge(alice, 1000));
    EXPECT_TRUE(log.Contains("QoS: acknowledgement of frame 1000 from "));
    SendFrames(21, 25);
    // Taken as sent, the lag would wrap below zero and give 2.
    EXPECT_EQ(qos.GetFrameRateLimit(), 12u);
    EXPECT_FALSE(qos.OnFrameAcknowledged(klhelper::InvalidParticipantIdentifier, 3, 2, bandwidth,
                                         frameSize));
}

// Frames 0 and 1 are small and fast and set the base; frames 2 to 19 carry
// 5000 bytes and come back 5 ms later than the base: 18 × 5000 bytes over
// 18 × 5 ms is 1000000 bytes a second, and a frame costs its 5000 bytes
// plus the 1000 of the base.
TEST_F(AudioVideoQoSTest, EstimatesBandwidthFromTheExtraDelayOfLargeFrames)
{
    AddWatcher(alice);
    qos.UpdateParticipant(session, bob, std::nullopt, true, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt);
    std::int64_t now = 1'000'000;
    for (std::uint32_t sequence = 0; sequence < 20; ++sequence)
    {
        const bool large = sequence >= 2;
        clock->SetMicroseconds(now);
        qos.OnFrameSent(sequence, now, large ? 5000 : 1000);
        clock->SetMicroseconds(now + (large ? 15'000 : 10'000));
        // At divisor 5 an estimate follows every 20th frame, at 1 every 100th.
        EXPECT_FALSE(Acknowledge(bob, sequence, 1));
        EXPECT_EQ(Acknowledge(alice, sequence, 5), sequence == 19) << sequence;
        now += 40'000;
    }
    EXPECT_EQ(bandwidth, 1'000'000u);
    EXPECT_EQ(frameSize, 6000u);

    // With video off in the session no partner counts, and the outputs keep
    // their values.
    bandwidth = 7;
    frameSize = 8;
    session->SetActiveAVChannels(1);
    clock->SetMicroseconds(now);
    qos.OnFrameSent(39, now, 5000);
    EXPECT_TRUE(Acknowledge(alice, 39, 5));
    EXPECT_EQ(bandwidth, 7u);
    EXPECT_EQ(frameSize, 8u);
}

// An acknowledgement whose slot now holds a later frame moves the partner on
// (here: back from unreachable) but measures no round trip, so no estimate.
TEST_F(AudioVideoQoSTest, AcknowledgementOfAnOverwrittenFrameMeasuresNothing)
{
    AddWatcher(alice);
    SendFrames(0, 119);
    Acknowledge(alice, 1, 5);
    clock->AdvanceMilliseconds(10001);
    SendFrames(120, 120);
    ASSERT_TRUE(qos.AreAllParticipantsDisconnected());
    for (std::uint32_t sequence = 2; sequence < 20; ++sequence)
    {
        EXPECT_FALSE(Acknowledge(alice, sequence, 5)) << sequence;
        EXPECT_FALSE(qos.AreAllParticipantsDisconnected());
    }
}

TEST_F(AudioVideoQoSTest, SizesAreTheSmallestThatPartnersWithVideoAsk)
{
    const auto sizes = [this]
    {
        std::int32_t view[2] = {};
        std::int32_t maximum[2] = {};
        qos.GetViewSize(view[0], view[1]);
        qos.GetMaxSize(maximum[0], maximum[1]);
        return std::vector<std::int32_t>{view[0], view[1], maximum[0], maximum[1]};
    };
    EXPECT_EQ(sizes(), (std::vector<std::int32_t>{640, 480, 640, 480}));
    EXPECT_TRUE(qos.UpdateParticipant(session, alice, true, true, 320, 240, 800, 600));
    EXPECT_EQ(sizes(), (std::vector<std::int32_t>{320, 240, 800, 600}));

    // A size of 0 lowers nothing, a larger one neither; half a size is not
    // stored.
    EXPECT_FALSE(qos.UpdateParticipant(session, bob, std::nullopt, true, 0, 0, 1024, 768));
    EXPECT_FALSE(qos.UpdateParticipant(session, bob, std::nullopt, std::nullopt, 100, std::nullopt,
                                       std::nullopt, std::nullopt));
    EXPECT_EQ(sizes(), (std::vector<std::int32_t>{320, 240, 800, 600}));

    EXPECT_TRUE(qos.UpdateParticipant(session, bob, std::nullopt, std::nullopt, std::nullopt,
                                      std::nullopt, 160, 120));
    EXPECT_EQ(sizes(), (std::vector<std::int32_t>{320, 240, 160, 120}));
    // Once Bob's video is off, his sizes no longer count.
    qos.UpdateParticipant(session, bob, std::nullopt, false, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt);
    EXPECT_TRUE(qos.UpdateParticipant(session, alice, std::nullopt, std::nullopt, std::nullopt,
                                      std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(sizes(), (std::vector<std::int32_t>{320, 240, 800, 600}));
}

// The tracker keeps the session's video bit in line with its partners'
// video and never touches the audio bit, in either state.
TEST_F(AudioVideoQoSTest, AllowedVideoBitFollowsThePartnersAndLeavesAudio)
{
    for (const std::uint32_t audio : {0u, 1u})
    {
        SCOPED_TRACE(testing::Message() << "audio bit " << audio);
        session->SetAllowedAVChannels(audio);
        EXPECT_TRUE(qos.UpdateParticipant(session, alice, std::nullopt, true, std::nullopt,
                                          std::nullopt, std::nullopt, std::nullopt));
        EXPECT_EQ(session->GetAllowedAVChannels(), audio | 2u);
        qos.UpdateParticipant(session, bob, std::nullopt, true, std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt);
        EXPECT_FALSE(qos.UpdateParticipant(session, alice, std::nullopt, false, std::nullopt,
                                           std::nullopt, std::nullopt, std::nullopt));
        EXPECT_EQ(session->GetAllowedAVChannels(), audio | 2u);  // Bob still has video
        EXPECT_TRUE(qos.UpdateParticipant(session, bob, std::nullopt, false, std::nullopt,
                                          std::nullopt, std::nullopt, std::nullopt));
        EXPECT_EQ(session->GetAllowedAVChannels(), audio);
        EXPECT_FALSE(qos.UpdateParticipant(session, bob, std::nullopt, std::nullopt, std::nullopt,
                                           std::nullopt, std::nullopt, std::nullopt));
        EXPECT_EQ(session->GetAllowedAVChannels(), audio);
    }
}

TEST_F(AudioVideoQoSTest, APartnerLeavingClearsItsSessionsVideoBit)
{
    const auto other = MakeSession();
    qos.UpdateParticipant(session, alice, std::nullopt, true, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt);
    qos.UpdateParticipant(session, bob, std::nullopt, true, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt);
    const ParticipantIdentifier carol{2, 5};
    qos.UpdateParticipant(other, carol, std::nullopt, true, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt);
    ASSERT_EQ(session->GetAllowedAVChannels(), 3u);

    auto leave = [](const ParticipantIdentifier& who)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt64(klshared::PROPERTY_PARTICIPANT_ID, who.ToInt64());
        klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_MEETING_REMOVED_PARTICIPANT,
                                                       properties);
    };
    leave(alice);
    EXPECT_EQ(session->GetAllowedAVChannels(), 3u);  // Bob still has video
    leave(bob);
    EXPECT_EQ(session->GetAllowedAVChannels(), 1u);
    EXPECT_EQ(other->GetAllowedAVChannels(), 3u);
    leave(carol);
    EXPECT_EQ(other->GetAllowedAVChannels(), 1u);
    EXPECT_FALSE(qos.AreAllParticipantsDisconnected());  // nobody left to ask
}

TEST(AudioVideoQoSHandleTest, HandlesShareOneStateWhileAnyLives)
{
    auto first = std::make_unique<CAudioVideoQoS>();
    CAudioVideoQoS second;
    EXPECT_TRUE(first->SharesStateWith(second));
    first->OnFrameSent(11, 0, 100);
    EXPECT_EQ(second.GetFrameRateLimit(), 2u);
    first.reset();
    EXPECT_EQ(second.GetFrameRateLimit(), 2u);
    second.UpdateParticipant({}, ParticipantIdentifier(3, 4), std::nullopt, true, 10, 10, 10, 10);

    {
        CAudioVideoQoS fresh;
        EXPECT_TRUE(fresh.SharesStateWith(second));
    }
}

TEST(AudioVideoQoSHandleTest, AfterTheLastHandleAFreshStateBegins)
{
    {
        CAudioVideoQoS qos;
        qos.OnFrameSent(11, 0, 100);
        qos.UpdateParticipant({}, ParticipantIdentifier(3, 4), std::nullopt, true, 10, 10, 10, 10);
    }
    CAudioVideoQoS qos;
    EXPECT_EQ(qos.GetFrameRateLimit(), 26u);
    std::int32_t width = 0;
    std::int32_t height = 0;
    qos.GetViewSize(width, height);
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(640, 480));
    EXPECT_FALSE(qos.AreAllParticipantsDisconnected());
}

class QoSTestDirectory : public klmultimedia::IVoiceSessionDirectory
{
public:
    std::shared_ptr<klshared::CServerClientBase> FindSession(std::uint32_t sessionID) override
    {
        return sessionID == 77 ? session : nullptr;
    }
    std::shared_ptr<klshared::CServerClientBase> session;
};

// The session's status command: parameters 5 and 6 are the view size, 3 and
// 4 the maximum size, and the session is found by its ID.
TEST_F(AudioVideoQoSTest, StatusCommandReachesTheSessionOfItsID)
{
    const auto directory = std::make_shared<QoSTestDirectory>();
    directory->session = session;
    klmultimedia::SetVoiceSessionDirectory(directory);
    session->SetAllowedAVChannels(1);

    klmultimedia::QualityReport report;
    report.sessionID = 77;
    report.participant = alice;
    report.value2 = true;
    report.value5 = 352;
    report.value6 = 288;
    report.value3 = std::numeric_limits<std::uint32_t>::max();
    report.value4 = 400;
    klmultimedia::IAudioVideoQoS& seam = qos;
    EXPECT_TRUE(seam.SetAudioActive(report));
    klmultimedia::SetVoiceSessionDirectory(nullptr);

    EXPECT_EQ(session->GetAllowedAVChannels(), 3u);
    std::int32_t width = 0;
    std::int32_t height = 0;
    qos.GetViewSize(width, height);
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(352, 288));
    qos.GetMaxSize(width, height);
    EXPECT_EQ(std::make_pair(width, height),
              std::make_pair(std::numeric_limits<std::int32_t>::max(), 400));
}

}  // namespace
