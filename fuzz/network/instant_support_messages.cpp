// The instant-support service's class-21 messages as the command handler
// takes them from the secure channel, the restore token's time text from
// the settings, and the JSON record of texts from the service. Input: one
// byte choosing the message (0 the token text, 1 a connection request, 2 a
// notification, 3 a registration error, each with the rest as its payload),
// one byte for the sender (0 the service, else another), four bytes of the
// addressed client ID, then the payload. The handler knows one code whose
// process has gone, so no session is ever built; every text the record
// writes must stay free of raw control characters.
#include <cstdint>
#include <memory>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/bytes/ValueSerialization.h"
#include "core/io/CProcessConnector.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "crypto/securechannel/SecureNetworkData.h"
#include "fuzz/FuzzSupport.h"
#include "network/instantsupport/COnlineNotificationDispatcher.h"
#include "network/instantsupport/InstantSupportCommandHandler.h"
#include "network/instantsupport/InstantSupportSessionRecord.h"
#include "network/securenetwork/channel/ISecureNetwork.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/registry/SessionSetup.h"
#include "transport/router/CRCmdAck.h"

namespace
{
class NoChannel : public klencrypt::ISecureNetwork
{
public:
    void SendSecureCommand(std::uint32_t, const klhelper::BCommand&, Completion) override {}
    void SendSecurePayload(std::uint32_t, klhelper::SecureNetworkCommands::PayloadType,
                           const klhelper::ByteArrayTuple&, Completion) override
    {
    }
    boost::signals2::connection RegisterCommandReceiver(int, DataReceiver) override
    {
        return boost::signals2::connection();
    }
};

// The process that registered the code, gone by the time messages come.
class GoneConnector : public klhelper::CProcessConnector
{
public:
    GoneConnector() : CProcessConnector(nullptr) { SetID(5001); }
    bool SendBCommand(const klhelper::BCommand&) override { return true; }
    std::shared_ptr<klhelper::BCommand> ReadBCommand() override { return nullptr; }
    void Stop() override {}
    void CloseConnection(EventFuncError) override {}
    int GetConnectorType() const override { return 0; }
    std::shared_ptr<klhelper::IOStrand> GetStrand() const override { return nullptr; }
};

void RegisterGoneProcess(klnetwork::InstantSupportCommandHandler& handler)
{
    handler.RegisterProvider(std::make_shared<GoneConnector>(),
                             klnetwork::InstantSupportCommandHandler::MakeRegistrationRequest(7));
}

std::shared_ptr<klnetwork::InstantSupportCommandHandler> MakeHandler()
{
    klnetwork::InstantSupportCommandHandler::Services services;
    services.channel = std::make_shared<NoChannel>();
    services.sendToService = [](std::uint32_t, const klhelper::BCommand&) {};
    services.receiveFromConnector = [](const std::shared_ptr<klhelper::BCommand>&,
                                       const std::shared_ptr<klhelper::CProcessConnector>&)
    { return false; };
    auto handler = klnetwork::InstantSupportCommandHandler::Create(std::move(services));
    RegisterGoneProcess(*handler);
    return handler;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    if (size < 6)
    {
        return 0;
    }
    const std::uint8_t kind = data[0] & 3;
    const std::uint32_t sender = data[1] == 0 ? 17 : data[1];
    const std::uint32_t receiver = klhelper::ReadLE32(data + 2);
    const klhelper::ByteArrayTuple payload =
        klhelper::ByteArrayTuple::Copy(data + 6, static_cast<std::uint32_t>(size - 6));
    const std::wstring text =
        klhelper::Utf8ToWString(std::string(reinterpret_cast<const char*>(data + 6), size - 6));

    if (kind == 0)
    {
        const auto now = boost::posix_time::ptime(boost::gregorian::date(2026, 12, 17));
        klnetwork::COnlineNotificationDispatcher::IsTokenValid(text, now);

        klnetwork::KLSessionInformation session;
        session.setup = std::make_shared<klnetwork::SessionSetup>();
        klnetwork::InstantSupportSessionData& record = session.setup->instantSupport;
        record.note = text;
        record.customApi = text;
        record.customFields[9] = text;
        const std::string json = klnetwork::InstantSupportSessionRecord(&session).ToJson(text);
        for (const char character : json)
        {
            klfuzz::Require(static_cast<unsigned char>(character) >= 0x20);
        }
        return 0;
    }

    static const auto handler = MakeHandler();
    klhelper::BCommand message(static_cast<std::uint8_t>(kind + 1), 21, nullptr);
    if (kind == 3)
    {
        // Any parameters the service may send with an error.
        message.Parse(payload.Data(), static_cast<std::int32_t>(payload.Length()));
        message.SetCommandType(4);
        const std::uint8_t serviceClass = 21;
        message.AddParam(254, &serviceClass, 1);
    }
    else
    {
        message.AddParamUInt(1, 7);
        message.AddParam(kind == 1 ? 4 : 1, payload);
    }
    klencrypt::SecureNetworkData delivered;
    delivered.sender = sender;
    delivered.receiver = receiver;
    delivered.payload = message;
    delivered.acknowledgement = klhelper::CRCmdAck::Create(nullptr);
    handler->ReceivedSecureData(delivered);
    const std::uint32_t result = delivered.acknowledgement->GetResult();
    klfuzz::Require(result == 1 || result == 5 || result == 6);
    // A registration error withdraws the code; register it again.
    if (handler->GetEntries().empty())
    {
        RegisterGoneProcess(*handler);
    }
    return 0;
}
