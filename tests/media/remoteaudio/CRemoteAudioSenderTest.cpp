#include "media/remoteaudio/CRemoteAudioSender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "core/bytes/PropertyValue.h"
#include "core/wire/BCommand.h"
#include "network/meeting/MeetingCommands.h"
#include "platform/audio/HeadlessComputerSound.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/channel/CPseudoSocket.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/media/voip/commands/VoiceCommandTestSupport.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klmultimedia
{
namespace
{

using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
namespace meeting = klnetwork::meetingcommand;

constexpr std::uint32_t kSenderSession = 701;
const ParticipantIdentifier kSenderOwn(0x0C10, kSenderSession);
const ParticipantIdentifier kSenderPartnerA(0x0D10, 702);
const ParticipantIdentifier kSenderPartnerB(0x0E10, 703);
constexpr std::uint32_t kSenderControlID = 40;
constexpr std::uint32_t kSenderDataID = 41;

// A remote-control session whose sender captures a stepped stand-in; the
// test plays the meeting network: it answers registrations, tells the
// participant manager of streams and subscriptions and completes sends.
struct RemoteAudioSenderFixture : ::testing::Test
{
    explicit RemoteAudioSenderFixture(std::uint32_t connectionMode = 1)
        : end(kSenderSession, kSenderOwn, connectionMode)
    {
        klshared::SetUserSettings(settings);
        source->SetPacing(klplatform::HeadlessComputerSound::Pacing::Stepped);
        source->SetTone(523, 0.5F);
        CRemoteAudioSender::CaptureSetup setup;
        setup.source = source;
        setup.voiceReceiver = [] { return std::shared_ptr<VoiceReceiver>(); };
        sender = CRemoteAudioSender::Create(end.session, setup);
    }
    ~RemoteAudioSenderFixture() override
    {
        if (listener.connected())
        {
            sender->RemoveCommandListener(listener);
        }
        sender->Stop();
        klshared::SetUserSettings(nullptr);
    }

    // The registrations sent since the last call, in order.
    std::vector<kltest::FakeIpcEndpoint::Sent> TakeOf(std::uint8_t type, std::uint8_t commandClass)
    {
        std::vector<kltest::FakeIpcEndpoint::Sent> taken;
        std::lock_guard<std::mutex> lock(sentMutex);
        for (auto& sent : endpoint->TakeSent())
        {
            kept.push_back(sent);
        }
        for (auto entry = kept.begin(); entry != kept.end();)
        {
            if (entry->command.GetCommandType() == type &&
                entry->command.GetParamUChar(254).second == commandClass)
            {
                taken.push_back(*entry);
                entry = kept.erase(entry);
            }
            else
            {
                ++entry;
            }
        }
        return taken;
    }

    void AnswerRegistration(const kltest::FakeIpcEndpoint::Sent& sent, std::uint32_t streamID,
                            const ParticipantIdentifier& registrant = kSenderOwn,
                            std::uint32_t error = 0)
    {
        BCommand answer(meeting::kRegisterStream, meeting::kClass, nullptr);
        answer.AddParamUInt(BCommand::kParamRequestId, sent.id);
        answer.AddParamUInt(meeting::kParamStreamId, streamID);
        answer.AddParamUInt(meeting::kParamResult, error);
        answer.AddParam(meeting::kParamSource,
                        klhelper::SerializeParticipantIdentifier(registrant));
        ASSERT_TRUE(endpoint->Answer(answer));
    }

    // Registers the control stream (answered) and lets partner A subscribe.
    void OpenControlStream()
    {
        ASSERT_TRUE(sender->SetQuality(32000));
        sender->Start();
        const auto registrations = TakeOf(1, 6);
        ASSERT_EQ(registrations.size(), 1u);
        AnswerRegistration(registrations[0], kSenderControlID);
        end.TellStream(kSenderControlID, kSenderOwn, 12);
        end.TellSubscription(kSenderControlID, kSenderPartnerA, true);
    }

    void Listen()
    {
        listener = sender->AddCommandListener(
            [this](const std::shared_ptr<BCommand>& command)
            {
                std::lock_guard<std::mutex> lock(publishedMutex);
                published.push_back(command);
            });
    }
    std::size_t PublishedOf(std::uint8_t type)
    {
        std::lock_guard<std::mutex> lock(publishedMutex);
        return static_cast<std::size_t>(std::count_if(
            published.begin(), published.end(),
            [type](const auto& command) { return command->GetCommandType() == type; }));
    }
    // Steps the source until `count` audio data commands were published.
    bool StepUntilPublished(std::size_t count)
    {
        return kltest::WaitUntil(
            [&]
            {
                source->Step();
                return PublishedOf(73) >= count;
            });
    }
    // The data stream registrations the server thread sent for its first
    // packet, not answered.
    void AwaitDataRegistration(std::vector<kltest::FakeIpcEndpoint::Sent>& registrations)
    {
        if (!listener.connected())
        {
            Listen();
        }
        ASSERT_TRUE(StepUntilPublished(1));
        ASSERT_TRUE(kltest::WaitUntil(
            [&]
            {
                registrations = TakeOf(1, 6);
                return !registrations.empty();
            }));
    }
    // The data stream registration of the server thread, answered, and
    // partner A subscribed to it.
    void OpenDataStream()
    {
        std::vector<kltest::FakeIpcEndpoint::Sent> registrations;
        ASSERT_NO_FATAL_FAILURE(AwaitDataRegistration(registrations));
        ASSERT_EQ(registrations.size(), 1u);
        EXPECT_EQ(registrations[0].command.GetParamUInt(100).second, 11u);
        AnswerRegistration(registrations[0], kSenderDataID);
        end.TellStream(kSenderDataID, kSenderOwn, 11);
        end.TellSubscription(kSenderDataID, kSenderPartnerA, true);
    }

    void Raise(klshared::eEventType type, std::uint32_t session, std::int32_t capacity = 0)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(session));
        properties->SetInt(klshared::PROPERTY_CAPACITY, capacity);
        klshared::CEventHub::GetInstance()->RaiseEvent(type, properties);
    }

    std::shared_ptr<kltest::FakeIpcEndpoint> endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(4, 1);
    kltest::ScopedSessionEndpoint installed{endpoint};
    kltest::SettingsTestHome home;
    std::shared_ptr<kltest::TestUserSettings> settings =
        std::make_shared<kltest::TestUserSettings>();
    kltest::VoiceSessionEnd end;
    std::shared_ptr<klplatform::HeadlessComputerSound> source =
        std::make_shared<klplatform::HeadlessComputerSound>();
    std::shared_ptr<CRemoteAudioSender> sender;
    std::mutex sentMutex;
    std::vector<kltest::FakeIpcEndpoint::Sent> kept;
    std::mutex publishedMutex;
    std::vector<std::shared_ptr<BCommand>> published;
    boost::signals2::connection listener;
};

TEST_F(RemoteAudioSenderFixture, RegistrationValuesFollowTheTable)
{
    OpenControlStream();
    OpenDataStream();
    sender->Stop();
    // Again from the start, to read both registrations: the control
    // stream's is sent anew by Start, the data stream's by the first packet.
    sender->Start();
    auto control = TakeOf(1, 6);
    ASSERT_EQ(control.size(), 1u);
    const struct
    {
        std::uint32_t type;
        std::uint8_t priority, property102, restart;
        std::uint32_t compression;
        std::uint8_t cached;
        std::uint64_t features;
    } expected[] = {{12, 128, 0, 0, 2, 0, 1}, {11, 192, 0, 1, 1, 0, 1}};
    AnswerRegistration(control[0], kSenderControlID + 10);
    end.TellStream(kSenderControlID + 10, kSenderOwn, 12);
    end.TellSubscription(kSenderControlID + 10, kSenderPartnerA, true);
    std::vector<kltest::FakeIpcEndpoint::Sent> data;
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            source->Step();
            data = TakeOf(1, 6);
            return !data.empty();
        }));
    for (const auto& [sent, row] :
         {std::make_pair(control[0], expected[0]), std::make_pair(data[0], expected[1])})
    {
        SCOPED_TRACE(row.type);
        const BCommand& c = sent.command;
        EXPECT_EQ(c.GetParamUInt(100).second, row.type);
        EXPECT_EQ(c.GetParamUChar(101).second, row.priority);
        EXPECT_EQ(c.GetParamUChar(102).second, row.property102);
        EXPECT_EQ(c.GetParamUChar(103).second, row.restart);
        EXPECT_EQ(c.GetParamUInt(105).second, row.compression);
        EXPECT_EQ(c.GetParamUChar(106).second, row.cached);
        EXPECT_EQ(c.GetParamUINT64(107).second, row.features);
    }
}

TEST_F(RemoteAudioSenderFixture, EachControlSubscriberGetsTheInitCommandAddressedToIt)
{
    OpenControlStream();
    end.TellSubscription(kSenderControlID, kSenderPartnerB, true);
    // The own participant is never a subscriber.
    end.TellSubscription(kSenderControlID, kSenderOwn, true);
    const auto inits = TakeOf(74, 4);
    ASSERT_EQ(inits.size(), 2u);
    const ParticipantIdentifier partners[] = {kSenderPartnerA, kSenderPartnerB};
    for (std::size_t i = 0; i < inits.size(); ++i)
    {
        const BCommand& init = inits[i].command;
        EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(init.GetParam(247)), partners[i]);
        EXPECT_EQ(init.GetParamUInt(245).second, 1u);
        EXPECT_EQ(init.GetParamUInt(1).second, 6u);
        EXPECT_EQ(init.GetParamUInt(2).second, 120u);
        EXPECT_EQ(init.GetParamUInt(3).second, 1u);
        EXPECT_EQ(init.GetParamUInt(4).second, 48000u);
        EXPECT_EQ(init.GetParamUInt(5).second, 23u);
        EXPECT_EQ(init.GetParamUInt(251).second, 136u);
        EXPECT_FALSE(inits[i].withCallback);
    }
    EXPECT_TRUE(sender->IsServerThreadRunning());
    // Both leave (a third leave keeps the count at 0): the thread stops.
    for (const auto& partner : {kSenderPartnerA, kSenderPartnerB, kSenderPartnerB})
    {
        end.TellSubscription(kSenderControlID, partner, false);
    }
    EXPECT_FALSE(sender->IsServerThreadRunning());
    end.TellSubscription(kSenderControlID, kSenderPartnerA, true);
    EXPECT_TRUE(sender->IsServerThreadRunning());
}

TEST_F(RemoteAudioSenderFixture, AtMostSixteenDataCommandsAwaitTheirCompletion)
{
    OpenControlStream();
    Listen();
    OpenDataStream();
    const std::size_t first = PublishedOf(73);
    // Far more packets than may be in flight.
    ASSERT_TRUE(StepUntilPublished(first + 24));
    auto sent = TakeOf(73, 4);
    ASSERT_EQ(sent.size(), 16u);
    std::uint32_t previous = 0;
    for (const auto& data : sent)
    {
        EXPECT_EQ(data.command.GetParamUInt(246).second, kSenderDataID);
        EXPECT_EQ(data.command.GetParamUInt(251).second, 192u);
        EXPECT_TRUE(data.withCallback);
        EXPECT_EQ(data.timeoutSeconds, 6u);
        EXPECT_GT(data.command.GetParamUInt(1).second, previous);
        previous = data.command.GetParamUInt(1).second;
        EXPECT_TRUE(data.command.HasParam(3));
    }
    // An answer and a time-out free a place each; cancellations do not.
    BCommand answer(73, 4, nullptr);
    answer.AddParamUInt(BCommand::kParamRequestId, sent[0].id);
    ASSERT_TRUE(endpoint->Answer(answer));
    ASSERT_TRUE(endpoint->TimeOut(sent[1].id));
    endpoint->CancelFor(1);
    ASSERT_TRUE(StepUntilPublished(PublishedOf(73) + 12));
    EXPECT_EQ(TakeOf(73, 4).size(), 2u);
}

TEST_F(RemoteAudioSenderFixture, APauseWithdrawsTheDataStreamAndTheEndRegistersItAgain)
{
    OpenControlStream();
    Listen();
    OpenDataStream();
    {
        std::lock_guard<std::mutex> lock(publishedMutex);
        // The first audio data command of the run has sequence number 1.
        const auto firstData =
            std::find_if(published.begin(), published.end(),
                         [](const auto& command) { return command->GetCommandType() == 73; });
        ASSERT_NE(firstData, published.end());
        EXPECT_EQ((*firstData)->GetParamUInt(1).second, 1u);
    }
    source->SetPaused(true);
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            source->Step();
            return sender->GetDataStreamID() == 0;
        }));
    std::vector<kltest::FakeIpcEndpoint::Sent> closed;
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            auto more = TakeOf(meeting::kCloseStream, meeting::kClass);
            closed.insert(closed.end(), more.begin(), more.end());
            return !closed.empty();
        }));
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].command.GetParamUInt(meeting::kParamStreamId).second, kSenderDataID);
    EXPECT_EQ(closed[0].command.GetParamUInt(meeting::kParamResult).second, 0u);
    EXPECT_TRUE(TakeOf(1, 6).empty());
    source->SetPaused(false);
    std::vector<kltest::FakeIpcEndpoint::Sent> again;
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            source->Step();
            again = TakeOf(1, 6);
            return !again.empty();
        }));
    EXPECT_EQ(again[0].command.GetParamUInt(100).second, 11u);
}

TEST_F(RemoteAudioSenderFixture, CapacityStepsTheAutomaticQuality)
{
    ASSERT_TRUE(sender->SetQuality(0));
    // The first capacity, 350, gives the lowest step.
    EXPECT_EQ(sender->GetBitrate(), 32000u);
    const struct
    {
        std::int32_t capacity;
        std::uint32_t bitRate;
    } steps[] = {{749, 32000}, {750, 62500}, {1999, 62500}, {2000, 125000}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.capacity);
        // From far away, so that each value is a change.
        Raise(klshared::EVENT_MINIMUM_CAPACITY_CHANGED, kSenderSession, 10000);
        Raise(klshared::EVENT_MINIMUM_CAPACITY_CHANGED, kSenderSession, step.capacity);
        EXPECT_EQ(sender->GetCapacity(), static_cast<std::uint32_t>(step.capacity));
        EXPECT_EQ(sender->GetBitrate(), step.bitRate);
    }
    // Within ±300 of the stored 2000 nothing changes; 301 below does.
    Raise(klshared::EVENT_MINIMUM_CAPACITY_CHANGED, kSenderSession, 1700);
    EXPECT_EQ(sender->GetCapacity(), 2000u);
    EXPECT_EQ(sender->GetBitrate(), 125000u);
    Raise(klshared::EVENT_MINIMUM_CAPACITY_CHANGED, kSenderSession, 1699);
    EXPECT_EQ(sender->GetBitrate(), 62500u);
    // Another session's report is not ours.
    Raise(klshared::EVENT_MINIMUM_CAPACITY_CHANGED, kSenderSession + 1, 100);
    EXPECT_EQ(sender->GetCapacity(), 1699u);
    // A fixed quality ignores the capacity.
    ASSERT_TRUE(sender->SetQuality(125000));
    Raise(klshared::EVENT_MINIMUM_CAPACITY_CHANGED, kSenderSession, 100);
    EXPECT_EQ(sender->GetBitrate(), 125000u);
    EXPECT_FALSE(sender->SetQuality(200000));
    EXPECT_EQ(sender->GetBitrate(), 125000u);
}

TEST_F(RemoteAudioSenderFixture, AQualityChangeRenewsTheControlStreamAndTheListenersHearIt)
{
    OpenControlStream();
    Listen();
    EXPECT_EQ(PublishedOf(74), 1u);
    ASSERT_TRUE(sender->SetQuality(125000));
    // The old control stream goes, a new one is asked for, and the
    // listener hears the new description (two channels).
    const auto closed = TakeOf(2, 6);
    ASSERT_FALSE(closed.empty());
    EXPECT_EQ(closed.back().command.GetParamUInt(3).second, kSenderControlID);
    EXPECT_EQ(TakeOf(1, 6).size(), 1u);
    ASSERT_EQ(PublishedOf(74), 2u);
    std::lock_guard<std::mutex> lock(publishedMutex);
    EXPECT_EQ(published.back()->GetParamUInt(3).second, 2u);
    // The same quality again changes nothing.
    EXPECT_TRUE(sender->SetQuality(125000));
    EXPECT_TRUE(TakeOf(1, 6).empty());
}

TEST_F(RemoteAudioSenderFixture, ADataStreamAnsweredAfterTheStopIsWithdrawn)
{
    OpenControlStream();
    std::vector<kltest::FakeIpcEndpoint::Sent> registrations;
    ASSERT_NO_FATAL_FAILURE(AwaitDataRegistration(registrations));
    ASSERT_EQ(registrations.size(), 1u);
    sender->Stop();
    const auto controlClosed = TakeOf(2, 6);
    ASSERT_EQ(controlClosed.size(), 1u);
    EXPECT_EQ(controlClosed[0].command.GetParamUInt(3).second, kSenderControlID);
    AnswerRegistration(registrations[0], kSenderDataID);
    EXPECT_EQ(sender->GetDataStreamID(), 0u);
    const auto dataClosed = TakeOf(2, 6);
    ASSERT_EQ(dataClosed.size(), 1u);
    EXPECT_EQ(dataClosed[0].command.GetParamUInt(3).second, kSenderDataID);
    // The next start registers a stream of its own.
    sender->Start();
    ASSERT_EQ(TakeOf(1, 6).size(), 1u);
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            source->Step();
            return !TakeOf(1, 6).empty();
        }));
}

TEST_F(RemoteAudioSenderFixture, TheSessionsEndStopsItAndOtherSessionsAreIgnored)
{
    OpenControlStream();
    EXPECT_TRUE(sender->IsServerThreadRunning());
    Raise(klshared::EVENT_SESSION_END, kSenderSession + 1);
    EXPECT_TRUE(sender->IsStarted());
    EXPECT_TRUE(sender->IsServerThreadRunning());
    Raise(klshared::EVENT_SESSION_END, kSenderSession);
    EXPECT_FALSE(sender->IsStarted());
    EXPECT_FALSE(sender->IsServerThreadRunning());
    EXPECT_EQ(sender->GetControlStreamID(), 0u);
    const auto closed = TakeOf(2, 6);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].command.GetParamUInt(3).second, kSenderControlID);
}

TEST_F(RemoteAudioSenderFixture, RegistrationAnswersForOthersOrWithErrorsGiveNoStream)
{
    kltest::LogFileCapture log;
    ASSERT_TRUE(sender->SetQuality(32000));
    sender->Start();
    auto control = TakeOf(1, 6);
    ASSERT_EQ(control.size(), 1u);
    AnswerRegistration(control[0], kSenderControlID, kSenderOwn, 7);
    EXPECT_EQ(sender->GetControlStreamID(), 0u);
    EXPECT_TRUE(log.Contains("RA: Stream registration failed with error 7"));
    // Asked again only when something asks for it: a new start.
    sender->Stop();
    sender->Start();
    control = TakeOf(1, 6);
    ASSERT_EQ(control.size(), 1u);
    AnswerRegistration(control[0], kSenderControlID, kSenderPartnerA);
    EXPECT_EQ(sender->GetControlStreamID(), 0u);
}

TEST_F(RemoteAudioSenderFixture, ADisabledSocketEndsTheThreadAndAStartRunsItAgain)
{
    OpenControlStream();
    OpenDataStream();
    end.socket->SetEnabled(false);
    ASSERT_TRUE(kltest::WaitUntil([&] { return !sender->IsServerThreadRunning(); }));
    EXPECT_EQ(sender->GetDataStreamID(), 0u);
    end.socket->SetEnabled(true);
    const std::size_t before = PublishedOf(73);
    sender->Start();
    EXPECT_TRUE(sender->IsServerThreadRunning());
    EXPECT_TRUE(StepUntilPublished(before + 1));
}

// In meetings the user's session state opens (1) and closes (2, 3) the
// control stream.
struct RemoteAudioMeetingSenderFixture : RemoteAudioSenderFixture
{
    RemoteAudioMeetingSenderFixture() : RemoteAudioSenderFixture(9) {}

    void SetSessionState(int state)
    {
        settings->SetProperty(klshared::UserSettingsKeys::Current_Session_State,
                              klhelper::PropertyValue(state), false, klhelper::ChangedByLogic);
    }
};

TEST_F(RemoteAudioMeetingSenderFixture, TheSessionStateOpensAndClosesTheControlStream)
{
    SetSessionState(3);
    ASSERT_TRUE(sender->SetQuality(32000));
    sender->Start();
    EXPECT_TRUE(TakeOf(1, 6).empty());
    SetSessionState(1);
    auto control = TakeOf(1, 6);
    ASSERT_EQ(control.size(), 1u);
    AnswerRegistration(control[0], kSenderControlID);
    EXPECT_EQ(sender->GetControlStreamID(), kSenderControlID);
    SetSessionState(2);
    EXPECT_EQ(sender->GetControlStreamID(), 0u);
    const auto closed = TakeOf(2, 6);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].command.GetParamUInt(3).second, kSenderControlID);
    SetSessionState(1);
    EXPECT_EQ(TakeOf(1, 6).size(), 1u);
}

}  // namespace
}  // namespace klmultimedia
