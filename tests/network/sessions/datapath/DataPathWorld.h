#pragma once

// Session records with the real data-path members, whose transport-command
// sender records what leaves (and can hand it to another record) and whose
// carriers the test sets; the session environment double runs the timers
// and the tick counter by hand.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <boost/system/error_code.hpp>

#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "crypto/legacy/CAESEncryption.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/datapath/LegacyDataCmdReceiver.h"
#include "network/sessions/datapath/LegacyDataCmdSender.h"
#include "network/sessions/datapath/PacketTracer.h"
#include "network/sessions/members/CCommandReceiver.h"
#include "network/sessions/members/CCommandSender.h"
#include "network/sessions/members/CarrierControl.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"
#include "tests/support/network/SessionEnvironmentDouble.h"

namespace kltest
{

// Keeps every CCommand with its priority and the completions of the sends
// that gave one, to be completed when the test says.
class RecordingTransportSender : public klnetwork::CCommandSender
{
public:
    struct Sent
    {
        klhelper::CCommand command;
        int priority;
    };

    using CCommandSender::CCommandSender;

    void SendCommand(const klhelper::CCommand& command, Completion completion, Completion,
                     int priority) override
    {
        sent.push_back({command, priority});
        if (completion)
        {
            inFlight.push_back(std::move(completion));
        }
        if (deliver)
        {
            deliver(command);
        }
    }

    // Completes the oldest send in flight; false when none is.
    bool Complete(const boost::system::error_code& error = boost::system::error_code())
    {
        if (inFlight.empty())
        {
            return false;
        }
        auto completion = std::move(inFlight.front());
        inFlight.pop_front();
        completion(error);
        return true;
    }
    // Completes until nothing is in flight.
    void CompleteAll()
    {
        while (Complete())
        {
        }
    }

    std::vector<klhelper::CCommand> OfType(std::uint16_t type) const
    {
        std::vector<klhelper::CCommand> found;
        for (const Sent& entry : sent)
        {
            if (entry.command.GetCommandType() == type)
            {
                found.push_back(entry.command);
            }
        }
        return found;
    }

    std::vector<Sent> sent;
    std::deque<Completion> inFlight;
    std::function<void(const klhelper::CCommand&)> deliver;
};

// Carriers as the test sets them: 1 the default TCP or HTTP carrier, 2 the
// direct UDP carrier.
class SettableCarriers : public klnetwork::CarrierControl
{
public:
    using CarrierControl::CarrierControl;

    std::uint32_t GetCurrentCarrierType() const override { return current; }
    bool HasTransportSession() const override { return transport; }
    std::uint32_t GetCurrentMaxPacketSize() const override { return maxPacketSize; }
    bool IsDefaultCarrierHttp() const override { return http; }

    std::uint32_t current = 1;
    bool transport = true;
    std::uint32_t maxPacketSize = 0;
    bool http = false;
};

// One end of a session with an established session cipher.
class DataPathSession
{
public:
    static constexpr int kOSSession = 501;

    explicit DataPathSession(std::uint32_t partnerVersion = 41)
        : session(klnetwork::KLSessionInformationManager::GetInstance().CreateSession(0)),
          transport(std::make_shared<RecordingTransportSender>(*session)),
          carriers(std::make_shared<SettableCarriers>(*session))
    {
        session->osSession = kOSSession;
        session->interfaceTarget = 2;
        session->partnerID = 700700;
        session->partnerID2 = 700700;
        session->sessionText = L"session text";
        klnetwork::SessionSetup& setup = *session->setup;
        setup.commandSender = transport;
        setup.carrierControl = carriers;
        setup.partnerVersion = partnerVersion;
        setup.transportNumber = session->sessionID;
    }

    // A send still in flight holds the record (as the transport's queue
    // does): dropped here, so that the record goes with the test.
    ~DataPathSession() { transport->inFlight.clear(); }
    DataPathSession(const DataPathSession&) = delete;
    DataPathSession& operator=(const DataPathSession&) = delete;

    // The cipher of both directions from the key blobs (32 key bytes and a
    // 16-byte IV each).
    void SetCipher(const std::vector<std::uint8_t>& sending,
                   const std::vector<std::uint8_t>& receiving, std::int32_t status = 1)
    {
        auto cipher = std::make_shared<klhelper::CAESEncryption>();
        cipher->SetEncryptionKey(sending.data(), static_cast<std::uint32_t>(sending.size()));
        cipher->SetDecryptionKey(receiving.data(), static_cast<std::uint32_t>(receiving.size()));
        session->sessionEncryption = cipher;
        session->encryptionStatus = status;
    }

    klnetwork::LegacyDataCmdSender& Sender() { return *session->setup->legacyDataSender; }
    klnetwork::LegacyDataCmdReceiver& Receiver() { return *session->setup->legacyDataReceiver; }
    klnetwork::PacketTracer& Tracer() { return *session->setup->packetTracer; }
    // As the transport hands a partner's command to the record.
    void Receive(const klhelper::CCommand& command)
    {
        session->setup->commandReceiver->ReceiveCCommand(command);
    }

    std::shared_ptr<klnetwork::KLSessionInformation> session;
    std::shared_ptr<RecordingTransportSender> transport;
    std::shared_ptr<SettableCarriers> carriers;
};

// A key blob whose bytes all start from `seed`.
inline std::vector<std::uint8_t> KeyBlob(std::uint8_t seed)
{
    std::vector<std::uint8_t> blob(48);
    for (std::size_t index = 0; index < blob.size(); ++index)
    {
        blob[index] = static_cast<std::uint8_t>(seed + index * 7);
    }
    return blob;
}

// A session command of class 4 with a text and, when not 0, flags.
inline klhelper::BCommand SessionCommand(std::uint8_t type, const std::wstring& text,
                                         std::uint32_t flags = 0)
{
    klhelper::BCommand command(type, 4, nullptr);
    command.AddParam(1, text);
    if (flags != 0)
    {
        command.AddParamUInt(klhelper::ipclink::ParamSendFlags, flags);
    }
    return command;
}

}  // namespace kltest
