// The participant routers of a meeting routed inside one session: packets go
// to the participant's sender at once and in hand-over order, each after its
// dispatch notification; without a sender they are dropped with a warning.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/meeting/CParticipantPseudoRouter.h"
#include "tests/support/LogFileCapture.h"
#include "transport/router/meeting/PriorizedCommmand.h"
#include "transport/sessions/IRemoteSender.h"

namespace klnetwork
{
namespace pseudoparticipanttest
{

const klhelper::ParticipantIdentifier kPseudoParticipant(300, 7);

// What a sender was given: the packet's first payload byte and the selector.
struct PseudoSent
{
    std::uint8_t mark;
    std::uint32_t selector;
    bool operator==(const PseudoSent& other) const
    {
        return mark == other.mark && selector == other.selector;
    }
};

class PseudoRecordingSender : public klasiolib::IRemoteSender
{
public:
    void SendCmd(const klhelper::CCommand& command, Handler, Handler,
                 std::uint32_t selector) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        sent.push_back({command.GetData()[0], selector});
    }
    void SendSharedCmds(const std::vector<klasiolib::SharedCommand>& commands, Handler, Handler,
                        std::uint32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        batches += commands.size();
    }
    void PostCmd(const klhelper::CCommand& command, Handler handler, Handler ack,
                 std::uint32_t selector) override
    {
        SendCmd(command, handler, ack, selector);
    }
    void EndSession(std::uint32_t) override {}
    std::uint64_t GetObjectNumber() const override { return 0; }

    std::size_t SentCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sent.size();
    }

    std::mutex mutex;
    std::vector<PseudoSent> sent;
    std::size_t batches = 0;
};

std::shared_ptr<klasiolib::CParticipantRouter> MakePseudoParticipant()
{
    klhelper::BCommand record(4, 6, nullptr);
    record.AddParam(1, klhelper::SerializeParticipantIdentifier(kPseudoParticipant));
    record.AddParamUInt(100, 2);
    return CParticipantPseudoRouterFactory().CreateParticipantRouter(record);
}

std::shared_ptr<klasiolib::PriorizedCommmand> PseudoPacket(std::uint8_t mark,
                                                           std::uint32_t priority,
                                                           std::uint32_t sequence)
{
    const std::uint8_t payload[4] = {mark, 0, 0, 0};
    return std::make_shared<klasiolib::PriorizedCommmand>(
        klhelper::CCommand(klhelper::CMD_DATA_STREAM, payload, sizeof payload), priority, sequence,
        0, 5, nullptr, nullptr);
}

TEST(ParticipantPseudoRouterTest, TheFactoryMakesThePseudoRouterOfTheParticipantsRecord)
{
    const auto router = MakePseudoParticipant();
    ASSERT_NE(nullptr, std::dynamic_pointer_cast<CParticipantPseudoRouter>(router));
    EXPECT_EQ(kPseudoParticipant, router->GetParticipantIdentifier());
    EXPECT_EQ(2u, router->GetRoles());
}

TEST(ParticipantPseudoRouterTest, PacketsLeaveAtOnceInHandOverOrderAfterTheirNotification)
{
    const auto router = MakePseudoParticipant();
    const auto sender = std::make_shared<PseudoRecordingSender>();
    router->SetRemoteSession(sender);
    std::vector<std::size_t> sentAtNotification;
    // A queue would send the highest priority first, then the lower
    // sequence: here the order given is kept.
    for (const auto& [mark, priority] :
         std::vector<std::pair<std::uint8_t, std::uint32_t>>{{1, 10}, {2, 300}, {3, 50}, {4, 300}})
    {
        const auto packet = PseudoPacket(mark, priority, 100 - mark);
        packet->SetCompletion([&] { sentAtNotification.push_back(sender->SentCount()); });
        router->AddCommand(packet);
        EXPECT_EQ(mark, sender->SentCount());
    }
    EXPECT_EQ(sentAtNotification, (std::vector<std::size_t>{0, 1, 2, 3}));
    const std::uint32_t selector = klasiolib::CParticipantRouter::kSendSelector;
    EXPECT_EQ(sender->sent, (std::vector<PseudoSent>{
                                {1, selector}, {2, selector}, {3, selector}, {4, selector}}));
    EXPECT_EQ(0u, sender->batches);
}

TEST(ParticipantPseudoRouterTest, WithoutASenderThePacketIsDroppedWithAWarning)
{
    const auto router = MakePseudoParticipant();
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    bool notified = false;
    auto packet = PseudoPacket(1, 10, 1);
    packet->SetCompletion([&] { notified = true; });
    router->AddCommand(packet);
    // A sender that went away counts as none.
    auto gone = std::make_shared<PseudoRecordingSender>();
    router->SetRemoteSession(gone);
    gone.reset();
    router->AddCommand(packet);
    EXPECT_FALSE(notified);
    EXPECT_EQ(2u, log.CountContaining(
                      "CParticipantPseudoRouter[300,7]::SendPriorizedCommand(): RemoteSession "
                      "not valid"));
}

}  // namespace pseudoparticipanttest
}  // namespace klnetwork
