// The UDP carrier producer under the client's producer container, with a
// scripted set-up in place of hole punching: the result picks the carrier
// and its activator, a slot is produced once until its producer finished,
// and the partner's UDP commands create their slot's producer once.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "core/wire/CommandTypes.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/udp/CarrierProducerContainerClient.h"
#include "settings/store/Settings.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/network/SessionEnvironmentDouble.h"
#include "tests/support/transport/ScriptedCreatorFixture.h"
#include "tests/support/transport/UdpPairFixture.h"
#include "tests/transport/SessionTestSupport.h"
#include "transport/carriers/CarrierFactory.h"
#include "transport/carriers/producers/UdpCarrierProducer.h"
#include "transport/udp/carrier/UdpCarrier.h"
#include "transport/udp/connection/CUdpConnection.h"

namespace
{

using klasiolib::CarrierType_Router;
using klasiolib::CarrierType_UdpToPartner;
using klasiolib::CarrierType_UdpToRouter;
using kltest::ScriptedCreator;
using kltest::WaitForTransport;

// The creators the scripted producers made, and the script the next one
// plays.
struct Scripts
{
    std::mutex mutex;
    ScriptedCreator::Script next;
    std::vector<std::pair<std::uint32_t, std::shared_ptr<ScriptedCreator>>> made;

    std::vector<std::shared_ptr<ScriptedCreator>> For(std::uint32_t type)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::shared_ptr<ScriptedCreator>> found;
        for (const auto& [madeType, creator] : made)
        {
            if (madeType == type)
            {
                found.push_back(creator);
            }
        }
        return found;
    }
};

klnetwork::CarrierProducerFactory ScriptedProducers(const std::shared_ptr<Scripts>& scripts)
{
    klnetwork::CarrierProducerFactory factory;
    for (const std::uint32_t type : {CarrierType_UdpToPartner, CarrierType_UdpToRouter})
    {
        factory.Register(
            type,
            [scripts, type](std::shared_ptr<klasiolib::RemoteSession> session, bool own,
                            klasiolib::CarrierProducer::ProductionCallback production,
                            klasiolib::CarrierProducer::FinishedCallback finished,
                            klasiolib::Carrier::BandwidthEstimatorFactory estimator)
            {
                auto producer = std::make_shared<klasiolib::UdpCarrierProducer>(
                    std::move(session), std::move(production), std::move(finished), type, own,
                    std::move(estimator));
                std::shared_ptr<ScriptedCreator> creator;
                {
                    std::lock_guard<std::mutex> lock(scripts->mutex);
                    creator = std::make_shared<ScriptedCreator>(scripts->next);
                    scripts->made.emplace_back(type, creator);
                }
                producer->SetCreator(creator);
                producer->Start();
                return producer;
            });
    }
    return factory;
}

// The two switches of the client settings that the container reads.
class UdpSwitches : public klhelper::Settings
{
public:
    UdpSwitches() : Settings(klhelper::kUserSettingsKind, {})
    {
        RegisterProperty(L"useUDP", true, 0x20000012, klhelper::ValueTypeBool);
        RegisterProperty(L"UDPToRouter", true, 0x20000012, klhelper::ValueTypeBool);
    }
};

class UdpCarrierProducerTest : public ::testing::Test
{
protected:
    UdpCarrierProducerTest() { environment.settings = settings; }

    ~UdpCarrierProducerTest() override
    {
        // A registered producer holds its session: every set-up finishes.
        std::vector<std::shared_ptr<ScriptedCreator>> creators;
        {
            std::lock_guard<std::mutex> lock(scripts->mutex);
            for (const auto& made : scripts->made)
            {
                creators.push_back(made.second);
            }
        }
        for (const auto& creator : creators)
        {
            kltest::RunOnStrand(*pair.clientSession, [creator] { creator->Finish(); });
        }
        kltest::WaitForIOWorker();
    }

    // The partner's side of a successful set-up: its own UDP carrier.
    void GivePartnerItsUdpCarrier()
    {
        auto carrier = klasiolib::CarrierFactory::CreateCarrier(
            udp.second, pair.serverSession, 8192, CarrierType_UdpToPartner, false);
        auto session = pair.serverSession;
        kltest::RunOnStrand(*session,
                            [session, carrier]
                            {
                                session->AddRequestedCarrier(CarrierType_UdpToPartner, carrier,
                                                             klasiolib::NoOpCarrierActivator());
                            });
    }

    kltest::SessionEnvironmentDouble environment;
    std::shared_ptr<UdpSwitches> settings = std::make_shared<UdpSwitches>();
    std::shared_ptr<Scripts> scripts = std::make_shared<Scripts>();
    kltest::SwitchingPair pair{
        [scripts = scripts](klasiolib::RemoteSession& session)
        {
            return std::unique_ptr<klasiolib::CarrierProducerContainer>(
                new klnetwork::CarrierProducerContainerClient(session, ScriptedProducers(scripts)));
        }};
    kltest::UdpLoopbackPair udp{true};
};

TEST_F(UdpCarrierProducerTest, ASuccessfulPunchWithTheFlagAsksThePartnerToSwitch)
{
    scripts->next = ScriptedCreator::Script{1, true, udp.first, true};
    GivePartnerItsUdpCarrier();
    pair.clientSession->RequestNewCarrier(CarrierType_UdpToPartner, true);
    ASSERT_TRUE(WaitForTransport(
        [&] { return pair.clientSession->GetCurrentCarrierType() == CarrierType_UdpToPartner; }));
    EXPECT_TRUE(WaitForTransport(
        [&] { return pair.serverSession->GetCurrentCarrierType() == CarrierType_UdpToPartner; }));
    const auto carrier = std::static_pointer_cast<klasiolib::UdpCarrier>(
        pair.clientSession->GetCarrier(CarrierType_UdpToPartner));
    // The factory's flag is the negated result flag.
    EXPECT_FALSE(carrier->GetCreatorFlag());
    ASSERT_EQ(scripts->For(CarrierType_UdpToPartner).size(), 1u);
    EXPECT_TRUE(scripts->For(CarrierType_UdpToPartner)[0]->onOwnInitiative.load());

    pair.clientSession->SendCmd(kltest::Numbered(3), nullptr, nullptr,
                                klasiolib::CarrierSelector_CurrentCarrier);
    ASSERT_TRUE(WaitForTransport([&] { return !pair.serverRecord->Arrivals().empty(); }));
    EXPECT_EQ(pair.serverRecord->Arrivals()[0].carrierType, CarrierType_UdpToPartner);
}

TEST_F(UdpCarrierProducerTest, ASuccessWithoutFlagLeavesTheCarrierWaitingWithItsFlagSet)
{
    scripts->next = ScriptedCreator::Script{1, false, udp.first, true};
    pair.clientSession->RequestNewCarrier(CarrierType_UdpToPartner, false);
    ASSERT_TRUE(WaitForTransport(
        [&] { return pair.clientSession->GetCarrier(CarrierType_UdpToPartner) != nullptr; }));
    const auto carrier = std::static_pointer_cast<klasiolib::UdpCarrier>(
        pair.clientSession->GetCarrier(CarrierType_UdpToPartner));
    EXPECT_TRUE(carrier->GetCreatorFlag());
    kltest::WaitForIOWorker();
    EXPECT_EQ(pair.clientSession->GetCurrentCarrierType(), CarrierType_Router);
    EXPECT_FALSE(scripts->For(CarrierType_UdpToPartner)[0]->onOwnInitiative.load());
}

TEST_F(UdpCarrierProducerTest, AFailedSetUpDeliversNoCarrierAndASecondRequestWaitsForTheFirst)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    scripts->next = ScriptedCreator::Script{2, false, nullptr, true, false, false};
    pair.clientSession->RequestNewCarrier(CarrierType_UdpToPartner, true);
    pair.clientSession->RequestNewCarrier(CarrierType_UdpToPartner, true);
    EXPECT_TRUE(log.WaitForLine("duplicate request for carrier 2"));
    kltest::WaitForIOWorker();
    EXPECT_EQ(pair.clientSession->GetCarrier(CarrierType_UdpToPartner), nullptr);
    const auto creators = scripts->For(CarrierType_UdpToPartner);
    ASSERT_EQ(creators.size(), 1u);

    // Once the first producer finished, the slot can be requested again.
    kltest::RunOnStrand(*pair.clientSession, [&] { creators[0]->Finish(); });
    kltest::WaitForIOWorker();
    EXPECT_EQ(creators[0]->stops.load(), 1);
    pair.clientSession->RequestNewCarrier(CarrierType_UdpToPartner, true);
    EXPECT_TRUE(
        WaitForTransport([&] { return scripts->For(CarrierType_UdpToPartner).size() == 2; }));
}

TEST_F(UdpCarrierProducerTest, ThePartnersUdpCommandsCreateTheirSlotsProducerOnce)
{
    // The set-ups never finish: each slot's producer stays registered.
    scripts->next = ScriptedCreator::Script{2, false, nullptr, true, false, false};
    for (const std::uint16_t type :
         {klhelper::CMD_UDPFLOWCONTROL, klhelper::CMD_UDPFLOWCONTROL,
          klhelper::CMD_DISCONNECT_SWITCHEDTOUDP, klhelper::CMD_REQUEST_UDP_TO_ROUTER})
    {
        pair.clientSession->ProcessProducerCommand(klhelper::CCommand(type));
    }
    kltest::WaitForIOWorker();
    const auto partner = scripts->For(CarrierType_UdpToPartner);
    const auto router = scripts->For(CarrierType_UdpToRouter);
    ASSERT_EQ(partner.size(), 1u);
    ASSERT_EQ(router.size(), 1u);
    EXPECT_EQ(
        partner[0]->CommandTypes(),
        (std::vector<std::uint16_t>{klhelper::CMD_UDPFLOWCONTROL, klhelper::CMD_UDPFLOWCONTROL,
                                    klhelper::CMD_DISCONNECT_SWITCHEDTOUDP}));
    EXPECT_EQ(router[0]->CommandTypes(),
              (std::vector<std::uint16_t>{klhelper::CMD_REQUEST_UDP_TO_ROUTER}));
    // Requested on the partner's behalf, not on this side's initiative.
    EXPECT_FALSE(partner[0]->onOwnInitiative.load());

    // With the settings off, the commands create nothing.
    settings->SetProperty(L"UDPToRouter", false, true, klhelper::ChangedByLogic);
    kltest::RunOnStrand(*pair.clientSession, [&] { router[0]->Finish(); });
    kltest::WaitForIOWorker();
    pair.clientSession->ProcessProducerCommand(
        klhelper::CCommand(klhelper::CMD_REQUEST_UDP_TO_ROUTER));
    kltest::WaitForIOWorker();
    EXPECT_EQ(scripts->For(CarrierType_UdpToRouter).size(), 1u);
}

}  // namespace
