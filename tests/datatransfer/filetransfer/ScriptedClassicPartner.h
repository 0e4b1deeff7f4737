#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "datatransfer/filetransfer/ClassicFileTransferCommands.h"
#include "datatransfer/filetransfer/DataTransceiverClassicalFileTransfer.h"
#include "datatransfer/filetransfer/IClassicalFileTransferStatusHandlerServer.h"
#include "datatransfer/transceiver/DataTransceiverManager.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "settings/records/RCAccessControl.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/Polling.h"

namespace kltest
{

// The transfer log of a test: records every line and confirmation in order
// and answers the confirmations from a script (allowed once when the script
// is empty).
class RecordingServerLog : public kldatatransceiver::IClassicalFileTransferStatusHandlerServer
{
public:
    void AddMessage(const std::wstring& line, kldatatransceiver::MessageType type) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(klhelper::WStringToUtf8(line) + (type == 2 ? " (2)" : ""));
    }
    int ConfirmSession() override { return Answer("session"); }
    int ConfirmUpload(const std::vector<std::string>& names, const std::wstring&) override
    {
        return Answer("upload " + std::to_string(names.size()));
    }
    int ConfirmDownload(const std::vector<std::string>& names, const std::wstring&) override
    {
        return Answer("download " + std::to_string(names.size()));
    }
    int ConfirmDelete(const std::vector<std::string>& names, const std::wstring&) override
    {
        return Answer("delete " + std::to_string(names.size()));
    }
    int ConfirmRename(const std::wstring&, const std::wstring&) override
    {
        return Answer("rename");
    }
    int ConfirmNewFolder(const std::wstring&) override { return Answer("new folder"); }
    void OnTransferCancelled() override {}

    void Script(std::vector<int> answers)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.assign(answers.begin(), answers.end());
    }
    std::vector<std::string> Questions() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_questions;
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    int Answer(const std::string& question)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_questions.push_back(question);
        if (m_answers.empty())
        {
            return kAllowedOnce;
        }
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }

    mutable std::mutex m_mutex;
    std::deque<int> m_answers;
    std::vector<std::string> m_questions;
    std::vector<std::string> m_lines;
};

// A partner of a served session: it sends classic commands to the session's
// data-transceiver manager as the session endpoint hands them on (side 2,
// parameter 248 its identifier) and reads what the server thread sent over
// the session's pseudo socket. The file stream's registration is answered
// with stream 77 unless the test refuses it.
class ScriptedClassicPartner
{
public:
    static constexpr std::uint32_t kStreamId = 77;
    const klhelper::ParticipantIdentifier partner{0x0A000002, 3};

    // `access` is the session's file-transfer value (0 allowed, 1 after
    // confirmation, 2 denied); `confirmed` the session's confirmation (29).
    explicit ScriptedClassicPartner(int access, bool confirmed = false, bool streams = true)
    {
        socket->SetSocketID(4711);
        connectParam->accessControl =
            klclientbase::RCAccessControl(klclientbase::RCAccessControl::kCustomProfile);
        connectParam->accessControl.SetFileTransfer(access);
        connectParam->dataOverStreams = streams;
        manager->CreateInstances(
            nullptr, kldatatransceiver::DataTransceiverManager::kFeatureClassicalFileTransfer);
        manager->SetSessionOptions(2, socket, connectParam, false);
        manager->GetOrCreateParticipantOptions(partner);
        manager->GetClassicalFileTransfer()->SetServerLog(log);
        if (confirmed)
        {
            namespace granted = kldatatransceiver::classic::confirmation;
            auto confirmation = std::make_shared<klhelper::BCommand>(granted::kType, 2, nullptr);
            const std::uint8_t yes = 1;
            confirmation->AddParam(granted::kParamGranted, &yes, 1);
            manager->ForwardLegacyFileTransferCommand(confirmation, 0);
        }
    }
    ~ScriptedClassicPartner()
    {
        // The server threads end (and send their 255) before the link goes.
        manager.reset();
    }
    ScriptedClassicPartner(const ScriptedClassicPartner&) = delete;
    ScriptedClassicPartner& operator=(const ScriptedClassicPartner&) = delete;

    using Fill = std::function<void(klhelper::BCommand&)>;
    // A classic command of the partner, with the protocol value.
    void Send(std::uint8_t type, const Fill& fill = {},
              const klhelper::ParticipantIdentifier* from = nullptr)
    {
        auto command = std::make_shared<klhelper::BCommand>(type, 4, nullptr);
        command->AddParamUInt(1, kldatatransceiver::classic::kProtocolValue);
        if (fill)
        {
            fill(*command);
        }
        command->SetParticipantIdentifier(from ? *from : partner);
        manager->ForwardLegacyFileTransferCommand(command, 2);
    }
    // Opens the session and takes the grant.
    void OpenSession()
    {
        Send(200, [](klhelper::BCommand& c) { c.AddParam(2, std::wstring()); });
        const klhelper::BCommand reply = Next();
        ASSERT_EQ(reply.GetCommandType(), 200) << reply.ToString();
    }

    // The next classic command the server sent (type 200 or more); a
    // command of type 0 when none came in time.
    klhelper::BCommand Next(std::chrono::milliseconds limit = kPatience)
    {
        klhelper::BCommand found;
        WaitUntil(
            [&]
            {
                Collect();
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_received.empty())
                {
                    return false;
                }
                found = m_received.front();
                m_received.pop_front();
                return true;
            },
            limit);
        return found;
    }
    // Everything sent until the server has been quiet for `quiet`.
    std::vector<klhelper::BCommand> Drain(
        std::chrono::milliseconds quiet = std::chrono::milliseconds(300))
    {
        std::vector<klhelper::BCommand> all;
        for (;;)
        {
            klhelper::BCommand next = Next(quiet);
            if (next.GetCommandType() == 0)
            {
                return all;
            }
            all.push_back(next);
        }
    }
    // The registration requests the server sent so far.
    int Registrations() const { return m_registrations; }
    void RefuseRegistration() { m_refuseRegistration = true; }

    std::shared_ptr<FakeIpcEndpoint> endpoint = std::make_shared<FakeIpcEndpoint>(2, 5);
    ScopedSessionEndpoint installed{endpoint};
    std::shared_ptr<klshared::CPseudoSocket> socket = klshared::CPseudoSocket::Create();
    std::shared_ptr<klshared::CConnectParam> connectParam =
        klshared::CreateConnectParam(nullptr, false);
    std::shared_ptr<RecordingServerLog> log = std::make_shared<RecordingServerLog>();
    std::shared_ptr<kldatatransceiver::DataTransceiverManager> manager =
        std::make_shared<kldatatransceiver::DataTransceiverManager>();

private:
    void Collect()
    {
        for (const auto& sent : endpoint->TakeSent())
        {
            const auto commandClass = sent.command.GetParamUChar(254);
            if (commandClass.second == 6 && sent.command.GetCommandType() == 1)
            {
                ++m_registrations;
                klhelper::BCommand answer(1, 6, nullptr);
                answer.AddParamUInt(250, sent.id);
                answer.AddParamUInt(3, m_refuseRegistration ? 0 : kStreamId);
                answer.AddParamUInt(4, m_refuseRegistration ? 5 : 0);
                endpoint->Answer(answer);
                continue;
            }
            if (commandClass.second == 4 && sent.command.GetCommandType() >= 200)
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received.push_back(sent.command);
            }
        }
    }

    std::mutex m_mutex;
    std::deque<klhelper::BCommand> m_received;
    int m_registrations = 0;
    bool m_refuseRegistration = false;
};

}  // namespace kltest
