#pragma once

// Shared set-up of the outgoing session controller's tests: the controller
// with its protected entries open, the fixture that installs the settings and
// the fake interface endpoint, and helpers that build partner commands and
// read what went out. Everything runs on the test's thread, which plays the
// controller's client thread unless a test starts that thread itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"
#include "gui/client/controller/CClient.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace kltest
{
// The controller with its routing entry open to the test.
class TestableClient : public klgui::CClient
{
public:
    static std::shared_ptr<TestableClient> Make(std::shared_ptr<klshared::CConnectParam> param)
    {
        std::shared_ptr<TestableClient> client(new TestableClient(std::move(param)));
        client->SetSelfReference(client);
        return client;
    }
    using CClient::Received_KLCommand;

protected:
    using CClient::CClient;
};

// A partner command without parameters (session commands are class 4).
inline std::shared_ptr<klhelper::BCommand> PartnerCommand(std::uint8_t type,
                                                          std::uint8_t commandClass = 4)
{
    return std::make_shared<klhelper::BCommand>(klhelper::BCommand(type, commandClass, nullptr));
}

// Marks the command as sent by the given participant.
inline void AddSender(klhelper::BCommand& command, const klhelper::ParticipantIdentifier& sender)
{
    command.AddParam(248, klhelper::SerializeParticipantIdentifier(sender));
}

// A one-byte Boolean parameter.
inline void AddFlagParam(klhelper::BCommand& command, std::uint8_t number, bool value)
{
    const std::uint8_t byte = value ? 1 : 0;
    command.AddParam(number, &byte, 1);
}

// Installs the test's settings and interface endpoint for one session, with
// local input (connection mode 1) unless the test changes it.
class ClientFixture : public ::testing::Test
{
protected:
    explicit ClientFixture(std::uint32_t session) : installed(endpoint)
    {
        klshared::SetUserSettings(settings);
        param->sessionID = session;
        param->connectionMode = 1;
        socket->SetSocketID(session);
    }
    ~ClientFixture() override { klshared::SetUserSettings(nullptr); }

    // Takes everything sent so far and keeps the commands of the given type
    // and class.
    std::vector<klhelper::BCommand> TakeSentOf(std::uint8_t type, std::uint8_t commandClass)
    {
        std::vector<klhelper::BCommand> found;
        for (const FakeIpcEndpoint::Sent& sent : SentOf(endpoint->TakeSent(), type, commandClass))
        {
            found.push_back(sent.command);
        }
        return found;
    }

    SettingsTestHome home;
    std::shared_ptr<TestUserSettings> settings = std::make_shared<TestUserSettings>();
    std::shared_ptr<FakeIpcEndpoint> endpoint = std::make_shared<FakeIpcEndpoint>(2, 1);
    ScopedSessionEndpoint installed;
    std::shared_ptr<klshared::CConnectParam> param = klshared::CreateConnectParam(nullptr, false);
    std::shared_ptr<klshared::CPseudoSocket> socket = klshared::CPseudoSocket::Create();
};
}  // namespace kltest
