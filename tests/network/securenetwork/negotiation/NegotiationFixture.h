/*
 * Runs a complete negotiation inside one thread of control, with fakes for the master and the
 * interface network. A test calls Create for both ends, starts the initiator and calls Settle,
 * which moves commands until nothing is queued. The result arrives through each end's callback and
 * stays in its End, while keys, sent commands and log lines can be read afterwards.
 */
#pragma once

// Two network sessions back to back between two machines of the in-memory
// router, with a negotiation at each end.

#include <gtest/gtest.h>

#include <memory>

#include "crypto/legacy/CAESEncryption.h"
#include "crypto/legacy/CEncryption.h"
#include "network/securenetwork/negotiation/NegotiateEncryptionBase.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TestBytes.h"
#include "tests/support/network/SecureChannelWorld.h"
#include "tests/support/network/SessionFakes.h"

namespace kltest
{

class NegotiationFixture : public ::testing::Test
{
protected:
    static constexpr std::uint32_t kInitiatorID = 7001;
    static constexpr std::uint32_t kResponderID = 7002;

    // What a test knows about one end. The callback holds a pointer to this object, so it may be
    // reset by assignment but must stay where it is.
    struct End
    {
        std::shared_ptr<klnetwork::NegotiateEncryptionBase> negotiation;
        int completions = 0;
        bool result = false;
        // Whether the completion releases the negotiation, as the routing
        // layer does.
        bool releaseOnCompletion = true;
    };

    NegotiationFixture()
        : m_initiatorMachine(m_world.AddMachine(kInitiatorID)),
          m_responderMachine(m_world.AddMachine(kResponderID)),
          m_sessions(kInitiatorID, kResponderID)
    {
        // A static initializer runs once per process, so the keys are generated for the first test
        // and stay the same for the later ones.
        static const bool ownKeys = []
        {
            klhelper::CEncryption::GeneratePrivateKeys();
            return true;
        }();
        (void)ownKeys;
        for (kltest::SimulatedMachine* machine : {&m_initiatorMachine, &m_responderMachine})
        {
            // Reads the neighbours, changes two and writes them back, which keeps the others. Both
            // machines get the same master and interface network, so one fake records the
            // questions of both ends.
            auto neighbours = machine->GetNeighbours();
            neighbours.ipcNetwork = m_ipc;
            neighbours.master = m_master;
            machine->SetNeighbours(neighbours);
        }
    }

    // Creates both ends before anything is sent, so the responder already listens when the first
    // request arrives. Counters and results are left alone.
    void Create(int version)
    {
        m_initiator.negotiation =
            Make(m_initiator, m_sessions.First(), version,
                 klnetwork::NegotiateEncryptionBase::kModeInitiator, m_initiatorMachine);
        m_responder.negotiation =
            Make(m_responder, m_sessions.Second(), version,
                 klnetwork::NegotiateEncryptionBase::kModeResponder, m_responderMachine);
    }

    // Router and sessions until both are idle.
    void Settle()
    {
        for (int round = 0; round < 100; ++round)
        {
            m_world.Pump();
            // Both must be idle in the same round, since handling a command on one side can queue
            // work on the other. The limit of 100 rounds turns an endless exchange into a failure.
            if (m_sessions.Pump() == 0 && m_world.GetRouter().GetQueuedCount() == 0)
            {
                return;
            }
        }
        ADD_FAILURE() << "the negotiation does not settle";
    }

    static std::shared_ptr<klhelper::CAESEncryption> EncryptionOf(
        const klnetwork::KLSessionInformation& session)
    {
        return session.sessionEncryption;
    }

    // The key and IV of one direction of a session encryption (48 bytes).
    static kltest::Bytes KeyBlob(const klhelper::CAESEncryption& encryption, bool sending)
    {
        kltest::Bytes blob(48);
        std::uint32_t length = 48;
        const bool ok = sending ? encryption.GetEncryptionKey(blob.data(), length)
                                : encryption.GetDecryptionKey(blob.data(), length);
        // An empty result means that the key could not be read.
        return ok ? blob : kltest::Bytes();
    }

    // The CCommand types one side sent, in order.
    static std::vector<std::uint16_t> SentTypes(const SessionMembers& members)
    {
        std::vector<std::uint16_t> types;
        for (const auto& [command, priority] : members.sender->sent)
        {
            types.push_back(command.GetCommandType());
        }
        return types;
    }

    // Declared first, so the log is captured before the other members are built and until they are
    // destroyed.
    kltest::LogFileCapture m_log{klhelper::LogLevelDebug};
    kltest::SecureChannelWorld m_world;
    kltest::SimulatedMachine& m_initiatorMachine;
    kltest::SimulatedMachine& m_responderMachine;
    kltest::BackToBackSessions m_sessions;
    std::shared_ptr<kltest::FakeIpcNetwork> m_ipc = std::make_shared<kltest::FakeIpcNetwork>();
    std::shared_ptr<kltest::FakeMaster> m_master = std::make_shared<kltest::FakeMaster>();
    // The ends come last and are destroyed first, while the sessions and machines they work on
    // still exist.
    End m_initiator;
    End m_responder;

private:
    static std::shared_ptr<klnetwork::NegotiateEncryptionBase> Make(
        End& end, klnetwork::KLSessionInformation& session, int version, int mode,
        kltest::SimulatedMachine& machine)
    {
        End* target = &end;
        return klnetwork::NegotiateEncryptionBase::Create(
            [target](bool result)
            {
                ++target->completions;
                target->result = result;
                if (target->releaseOnCompletion)
                {
                    // The last step, because it can destroy the negotiation and this callback with
                    // it. The result is stored before that.
                    target->negotiation.reset();
                }
            },
            session, version, mode, machine.GetContext());
    }
};

}  // namespace kltest
