// The machine certificate's life at the certificate authority: requests,
// revocation checks, their sharing, their failures and the results that
// wipe the certificate.
#include <gtest/gtest.h>

#include <functional>

#include "core/wire/BCommandValues.h"
#include "crypto/certificates/CertificateMachine.h"
#include "crypto/certificates/CertificateMutable.h"
#include "crypto/keys/CryptoKey.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "crypto/securechannel/SecureNetworkData.h"
#include "network/securenetwork/channel/SecureNetworkCommands.h"
#include "network/securenetwork/channel/SecureNetworkImplementation.h"
#include "settings/classes/MachineSettings.h"
#include "settings/store/SettingsKeys.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/network/SecureChannelWorld.h"
#include "transport/router/CRCmdAck.h"

namespace
{

namespace cmd = klhelper::SecureNetworkCommands;
using klencrypt::CertificateData;
using klhelper::BCommand;
using Message = kltest::InMemoryRouter::Message;

constexpr std::uint32_t kMachineID = 5001;

// What one CallbackWithCertificateData answered.
struct Answered
{
    int calls = 0;
    CertificateData data;
    klhelper::ByteArrayTuple result;

    // The lambda keeps a pointer to this object, so the object has to stay alive and in place
    // until the answer has arrived. The tests that wait for the authority pump the world before
    // they read it.
    klencrypt::SecureNetwork::CertificateDataCallback Callback()
    {
        return [this](const CertificateData& d, const klhelper::ByteArrayTuple& r,
                      const klencrypt::Certificate&)
        {
            ++calls;
            data = d;
            result = r;
        };
    }
    // Exactly one call is demanded, so a callback that is run twice fails here just as one that is
    // never run. Certificate data alone is not enough either: the revocation result must have come
    // with it.
    bool Usable() const { return calls == 1 && data.IsUsable() && !result.Empty(); }
};

class CertificateLifeTest : public ::testing::Test
{
protected:
    CertificateLifeTest() : m_machine(m_world.AddMachine(kMachineID)) {}

    // One complete round: the question is put, the world is pumped so that the authority's replies
    // arrive, and the outcome is handed back. A refused round also returns, with calls at 1 and
    // data that is not usable.
    Answered Ask()
    {
        Answered answered;
        m_machine.Network()->CallbackWithCertificateData(answered.Callback());
        m_world.Pump();
        return answered;
    }

    kltest::FakeCertificateAuthority& Authority() { return m_world.GetAuthority(); }

    // The order of these members matters. The log capture comes first so that it also sees the
    // lines written while the world is built and torn down, and the machine is a reference into
    // the world, which must exist before it.
    kltest::LogFileCapture m_log{klhelper::LogLevelDebug};
    kltest::SecureChannelWorld m_world;
    kltest::SimulatedMachine& m_machine;
};

TEST_F(CertificateLifeTest, TwoCallersShareOneRequestAndOneCheck)
{
    Answered first;
    Answered second;
    m_machine.Network()->CallbackWithCertificateData(first.Callback());
    // The second caller asks before the world is pumped, while the first one's request is still
    // open, and has to join it instead of sending its own.
    m_machine.Network()->CallbackWithCertificateData(second.Callback());
    m_world.Pump();
    EXPECT_TRUE(first.Usable());
    EXPECT_TRUE(second.Usable());
    EXPECT_EQ(1, Authority().signRequests);
    EXPECT_EQ(1, Authority().revocationRequests);

    const klencrypt::CertificateMachine certificate(first.data.certificate);
    EXPECT_EQ(kMachineID, certificate.GetQuorlixID().first);
    EXPECT_TRUE(certificate.GetPublicKey().first->ExportEncryptionKey().ContentEquals(
        Authority().requestKeys.at(0)))
        << "the certificate carries the key that was sent";
    // A third question after the answers have arrived is met from what is stored, so both counters
    // stay at 1.
    EXPECT_TRUE(Ask().Usable());
    EXPECT_EQ(1, Authority().signRequests) << "a valid certificate and result are used again";
    EXPECT_EQ(1, Authority().revocationRequests);
}

TEST_F(CertificateLifeTest, NewIDsGetANewCertificateForTheSameKey)
{
    const Answered before = Ask();
    ASSERT_TRUE(before.Usable());
    // The stored certificate no longer names the machine's IDs, and the next question notices it
    // and asks for another. Nothing was revoked, so the private key is kept, unlike after a
    // rejected revocation check.
    m_machine.SetProviderIDs({5101, 5102});
    const Answered after = Ask();
    ASSERT_TRUE(after.Usable());
    EXPECT_TRUE(m_log.Contains("requesting new certificate, quorlixids changed"));
    EXPECT_EQ(2, Authority().signRequests);
    EXPECT_EQ(std::vector<std::uint32_t>({5101, 5102}),
              klencrypt::CertificateMachine(after.data.certificate).GetProviderIDs().first);
    EXPECT_TRUE(after.data.privateKey->ExportFullKey().ContentEquals(
        before.data.privateKey->ExportFullKey()));
}

TEST_F(CertificateLifeTest, AResultValidForLessThanFiveMoreMinutesIsCheckedAgain)
{
    ASSERT_TRUE(Ask().Usable());
    // A result lasts 3600 seconds here. After 3200 seconds 400 are left, more than the 300 that
    // are required, so the stored result still serves.
    m_world.Advance(std::chrono::seconds(3200));
    ASSERT_TRUE(Ask().Usable());
    EXPECT_EQ(1, Authority().revocationRequests) << "valid for 400 more seconds";
    // Now 3400 seconds have passed and 200 are left, below the 300, so a second check is sent
    // although the old result has not run out yet.
    m_world.Advance(std::chrono::seconds(200));
    ASSERT_TRUE(Ask().Usable());
    EXPECT_EQ(2, Authority().revocationRequests) << "valid for 200 more seconds";
}

TEST_F(CertificateLifeTest, AnAuthorityWhoseResultsNeverLastEnoughIsAskedOnce)
{
    // Each fresh result is already below the five minutes when it arrives. The caller must get one
    // unusable answer; asking again for something better would never end.
    Authority().validity = std::chrono::seconds(200);
    const Answered answered = Ask();
    EXPECT_EQ(1, answered.calls);
    EXPECT_FALSE(answered.data.IsUsable());
    EXPECT_EQ(1, Authority().revocationRequests);
}

TEST_F(CertificateLifeTest, RejectedCertificatesAreReplacedWithANewKey)
{
    struct Case
    {
        std::uint32_t result;
        bool wipes;
    };
    // Results 1, 2 and 4 throw the certificate and its key away, while 5 and 0 only leave the
    // machine without a revocation result. The good result, 3, is used below to bring each machine
    // to a usable state first.
    for (const Case& c :
         {Case{1, true}, Case{2, true}, Case{4, true}, Case{5, false}, Case{0, false}})
    {
        SCOPED_TRACE(c.result);
        // Every case gets a machine of its own, for example 5014 for result 4, so no certificate
        // is carried over from the case before. The authority is shared, which is why its request
        // count is compared with the value noted below and not with a fixed number.
        kltest::SimulatedMachine& machine = m_world.AddMachine(5010 + c.result);
        Authority().revocationResult = 3;
        Answered first;
        machine.Network()->CallbackWithCertificateData(first.Callback());
        m_world.Pump();
        ASSERT_TRUE(first.Usable());
        const int signRequests = Authority().signRequests;
        const klhelper::ByteArrayTuple oldKey = first.data.privateKey->ExportEncryptionKey();

        // This leaves 200 seconds of the 3600, so the next question cannot be met from the stored
        // result and has to meet the changed answer of the authority.
        m_world.Advance(std::chrono::seconds(3400));
        Authority().revocationResult = c.result;
        Answered second;
        machine.Network()->CallbackWithCertificateData(second.Callback());
        m_world.Pump();
        EXPECT_EQ(1, second.calls);
        EXPECT_FALSE(second.data.IsUsable()) << "rejected again, or no result";
        // A wiping result leads to one replacement certificate. Its own check is rejected too, and
        // the round ends there: one more sign request, not an endless series.
        EXPECT_EQ(c.wipes ? signRequests + 1 : signRequests, Authority().signRequests);
        const CertificateData now = machine.GetCertificateData();
        if (c.wipes)
        {
            EXPECT_FALSE(Authority().requestKeys.back().ContentEquals(oldKey))
                << "the new certificate has a new key";
            EXPECT_FALSE(now.privateKey) << "rejected again: wiped again";
        }
        else
        {
            EXPECT_TRUE(now.IsUsable()) << "the certificate stays";
        }
        // Neither kind of result leaves an old revocation result or CA certificate behind, even
        // where the machine's certificate itself stays.
        EXPECT_TRUE(machine.Network()->GetRevocationCheckResult().Empty());
        EXPECT_FALSE(machine.Network()->GetCACertificate().IsValid());
    }
}

TEST_F(CertificateLifeTest, ASignErrorIsAskedOnceMoreWithTheSameKey)
{
    Authority().signResult = 0;
    const Answered answered = Ask();
    EXPECT_EQ(1, answered.calls);
    EXPECT_FALSE(answered.data.IsUsable());
    // The first request and one retry, after which the caller is told of the failure. The equal
    // keys show that a sign error does not discard the key pair.
    ASSERT_EQ(2, Authority().signRequests);
    EXPECT_TRUE(Authority().requestKeys[0].ContentEquals(Authority().requestKeys[1]));
    EXPECT_TRUE(
        m_log.Contains("SecureNetworkImplementation::ReceivedNewCertificate: Received sign "
                       "error: 0"));
}

// The authority's signed certificate is stored only when it is what was
// asked for; anything else counts as an invalid answer, asked once more.
TEST(CertificateLifeIssuedTest, ASignedCertificateThatWasNotAskedForIsNotStored)
{
    const auto otherKey = std::make_shared<klencrypt::CryptoKeyRSA>(true);
    struct Case
    {
        const char* name;
        std::function<void(klencrypt::CertificateMutable&)> change;
    };
    // Each case changes one thing that the machine can compare with its own request: its ID, its
    // list of further IDs, or the public key it sent.
    const Case cases[] = {
        {"another machine ID", [](klencrypt::CertificateMutable& c) { c.SetQuorlixID(6666); }},
        {"further IDs added",
         [](klencrypt::CertificateMutable& c) { c.SetProviderIDs({kMachineID + 1}); }},
        {"another public key",
         [&otherKey](klencrypt::CertificateMutable& c) { c.SetPublicKey(otherKey); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The log and the answer are declared before the world, so they are destroyed after it and
        // a callback still held by the world cannot outlive the object it writes to.
        kltest::LogFileCapture log{klhelper::LogLevelDebug};
        Answered answered;
        kltest::SecureChannelWorld world;
        kltest::SimulatedMachine& machine = world.AddMachine(kMachineID);
        // The hook gets the certificate by reference: it is copied into a mutable one, changed,
        // and written back in place of the certificate that was asked for.
        world.GetAuthority().alterSigned = [&c](klencrypt::Certificate& certificate)
        {
            klencrypt::CertificateMutable changed(certificate);
            c.change(changed);
            certificate = changed;
        };
        machine.Network()->CallbackWithCertificateData(answered.Callback());
        world.Pump();
        EXPECT_EQ(1, answered.calls);
        EXPECT_FALSE(answered.data.IsUsable());
        EXPECT_EQ(2, world.GetAuthority().signRequests) << "counted as invalid, with its one retry";
        EXPECT_FALSE(machine.GetCertificateData().certificate.IsValid());
        EXPECT_TRUE(
            log.Contains("SecureNetworkImplementation::ReceivedNewCertificate(): Invalid "
                         "response"));
    }
}

TEST_F(CertificateLifeTest, AnEmptyRevocationAnswerIsAnInvalidResponse)
{
    m_world.GetRouter().SetTamper(
        [](Message& message)
        {
            if (message.kind == Message::Kind::Reply &&
                message.command.GetCommandType() == cmd::RevocationCheckResponse)
            {
                // The reply keeps its type but loses all its parameters, the command class among
                // them. That is why the expected line reads CC=0 while CT still shows the type,
                // 16. Returning true lets the changed message travel on.
                message.command = BCommand(cmd::RevocationCheckResponse);
            }
            return true;
        });
    EXPECT_FALSE(Ask().data.IsUsable());
    EXPECT_TRUE(
        m_log.Contains("SecureNetworkImplementation::ReceivedNewRevocationCheck(): Invalid "
                       "response: CC=0 CT=16"));
}

TEST_F(CertificateLifeTest, TheCaCertificateMustCarryTheChosenRoot)
{
    // With the setting off the machine expects another root than the one this world's authority
    // belongs to. The CA certificate is then refused and not stored, and the caller gets no usable
    // data.
    m_machine.GetSettings()->SetProperty(klhelper::BaseSettingsKeys::UseTestMasterKeys,
                                         klhelper::PropertyValue(false), true,
                                         klhelper::ChangedByLogic);
    EXPECT_FALSE(Ask().data.IsUsable());
    EXPECT_TRUE(m_log.Contains("!!!"));
    EXPECT_TRUE(m_log.Contains("could not verify caCertificate with root cert!"));
    EXPECT_FALSE(m_machine.Network()->GetCACertificate().IsValid());

    // The same running machine succeeds once the setting is back, so the root is chosen anew for a
    // later check and the earlier refusal leaves no lasting mark.
    m_machine.GetSettings()->SetProperty(klhelper::BaseSettingsKeys::UseTestMasterKeys,
                                         klhelper::PropertyValue(true), true,
                                         klhelper::ChangedByLogic);
    EXPECT_TRUE(Ask().Usable()) << "the setting chooses the test root";
}

TEST_F(CertificateLifeTest, AnswersWithoutTheAuthority)
{
    // Without a time there is no answer to wait for.
    Answered withoutTime;
    // The world is not pumped for this question or the next, so both callbacks have to run before
    // the calls return.
    m_machine.Network()->CallbackWithCertificateDataInternal(boost::posix_time::not_a_date_time,
                                                             withoutTime.Callback(), true);
    EXPECT_EQ(1, withoutTime.calls);
    EXPECT_FALSE(withoutTime.data.IsUsable());
    Answered withoutFetch;
    // The second argument forbids fetching. Nothing is stored yet, so the only possible answer is
    // an unusable one.
    m_machine.Network()->CallbackWithCertificateData(withoutFetch.Callback(), false);
    EXPECT_EQ(1, withoutFetch.calls);
    EXPECT_FALSE(withoutFetch.data.IsUsable());

    // A valid certificate needs no request.
    ASSERT_TRUE(Ask().Usable());
    int completions = 0;
    bool outcome = false;
    // The completion runs with true inside the call, without a pump, and the sign counter stays at
    // the single request made by Ask.
    m_machine.Network()->RequestNewCertificate(
        [&](bool result)
        {
            ++completions;
            outcome = result;
        });
    EXPECT_EQ(1, completions);
    EXPECT_TRUE(outcome);
    EXPECT_EQ(1, Authority().signRequests);
}

TEST_F(CertificateLifeTest, TwoRevocationChecksInFlightSendOneRequest)
{
    ASSERT_TRUE(Ask().Usable());
    const auto network = m_machine.Network();
    const CertificateData data = m_machine.GetCertificateData();
    int outcomes = 0;
    for (int i = 0; i < 2; ++i)
    {
        // Calling the implementation directly passes by the reuse of the valid result from Ask, so
        // a check is really sent. The second call comes while the first is open and shares its
        // request; outcomes reaches 2 only if both callers are told true.
        m_machine.GetContext()->implementation->RequestRevocationCheck(
            network, data, [&outcomes](bool checked) { outcomes += checked ? 1 : 0; });
    }
    m_world.Pump();
    EXPECT_EQ(2, outcomes);
    EXPECT_EQ(2, Authority().revocationRequests) << "the first Ask's and one for both";
}

TEST_F(CertificateLifeTest, TimeOutsAndShutdown)
{
    const auto network = m_machine.Network();
    int runs = 0;
    // An empty function is accepted and has no effect when its time comes; only the second entry
    // counts a run.
    network->RunAfter(5, nullptr);
    network->RunAfter(5, [&runs] { ++runs; });
    // 4 seconds and then 1 more pin the time-out to the full 5 seconds: it may not run early.
    m_world.Advance(std::chrono::seconds(4));
    EXPECT_EQ(0, runs);
    m_world.Advance(std::chrono::seconds(1));
    EXPECT_EQ(1, runs);

    // The clock is not advanced again, so this one can only run because of the shutdown.
    network->RunAfter(30, [&runs] { ++runs; });
    int cancelled = 0;
    // Starts as true so that false at the end proves that the completion wrote it; afterShutdown
    // below is used in the same way.
    bool requestOutcome = true;
    // A silent authority keeps the sign request open, so that Shutdown finds it in flight. The
    // pump before the shutdown lets the request go out.
    Authority().answering = false;
    m_machine.Network()->RequestNewCertificate(
        [&](bool result)
        {
            ++cancelled;
            requestOutcome = result;
        });
    m_world.Pump();
    network->Shutdown();
    EXPECT_EQ(2, runs) << "a time-out runs at shutdown";
    network->RunAfter(30, [&runs] { ++runs; });
    EXPECT_EQ(3, runs) << "and at once after it";
    EXPECT_EQ(1, cancelled);
    EXPECT_FALSE(requestOutcome) << "the request in flight ends with false";

    bool afterShutdown = true;
    // After the shutdown a request completes with false inside the call, with no pump and nothing
    // to wait for.
    network->RequestNewCertificate([&afterShutdown](bool result) { afterShutdown = result; });
    EXPECT_FALSE(afterShutdown);
}

TEST_F(CertificateLifeTest, ReceivedDataReachesTheReceiversOfItsDestination)
{
    const auto network = m_machine.Network();
    int byDestination = 0;
    // The registration lasts as long as this object. The receiver is found by data.receiver, 4242,
    // alone: no receiver for the payload's class 77 is registered here, and the call happens
    // inside DispatchReceivedData.
    boost::signals2::scoped_connection connection = network->RegisterDestinationReceiver(
        4242, [&byDestination](const klencrypt::SecureNetworkData&) { ++byDestination; });
    klencrypt::SecureNetworkData data;
    data.receiver = 4242;
    data.payload = BCommand(1, 77, nullptr);
    network->DispatchReceivedData(data);
    EXPECT_EQ(1, byDestination);
}

}  // namespace

namespace
{

// Machines that run with "UseTestMasterKeys" trust the built-in test root:
// an authority signing with the test deployment key gets their certificate
// and revocation result accepted, and a machine trusting the production root
// refuses the same authority.
TEST(CertificateLifeTestDeploymentRoot, TheTestDeploymentKeySignsForTheBuiltInTestRoot)
{
    struct Case
    {
        bool useTestRoot;
        bool usable;
    };
    // The authority is the same in both cases and only the machine's setting differs, so
    // acceptance depends on the root the machine trusts.
    for (const Case c : {Case{true, true}, Case{false, false}})
    {
        kltest::LogFileCapture log;
        kltest::SecureChannelWorld world(kltest::SecureChannelWorld::Root::TestDeployment);
        kltest::SimulatedMachine& machine = world.AddMachine(kMachineID);
        machine.GetSettings()->SetProperty(klhelper::BaseSettingsKeys::UseTestMasterKeys,
                                           klhelper::PropertyValue(c.useTestRoot), true,
                                           klhelper::ChangedByLogic);
        Answered answered;
        machine.Network()->CallbackWithCertificateData(answered.Callback());
        world.Pump();
        EXPECT_EQ(answered.Usable(), c.usable) << c.useTestRoot;
        // The refusing machine also sends its one check: the CA certificate is judged only after
        // that, and its refusal does not lead to another request.
        EXPECT_EQ(world.GetAuthority().revocationRequests, 1) << c.useTestRoot;
        EXPECT_EQ(machine.Network()->GetCACertificate().IsValid(), c.usable) << c.useTestRoot;
        EXPECT_EQ(log.Contains("could not verify caCertificate with root cert"), !c.usable)
            << c.useTestRoot;
    }
}

}  // namespace
