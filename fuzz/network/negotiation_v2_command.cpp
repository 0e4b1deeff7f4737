// A CCommand 114 of the session encryption negotiation version 2 as a
// partner sends it, at a responder that has not yet seen a client hello:
// the parse of its serialised secure-channel message and the server side of
// the handshake (which, without certificate data here, ends at the hello).
#include <cstdint>

#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/network/StillTimers.h"
#include "network/securenetwork/binding/SecureNetworkContext.h"
#include "network/securenetwork/negotiation/NegotiateEncryptionBase.h"
#include "network/securenetwork/neighbours/SessionInformation.h"

namespace
{

class CountingSender : public klnetwork::ICommandSender
{
public:
    void SendCommand(const klhelper::CCommand&, int) override { ++sent; }
    int sent = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    static const auto context =
        std::make_shared<klnetwork::SecureNetworkContext>(std::make_shared<klfuzz::StillTimers>());
    auto session = std::make_shared<klnetwork::KLSessionInformation>();
    session->partnerID = 1001;
    auto sender = std::make_shared<CountingSender>();
    session->commandSender = sender;
    auto negotiation = klnetwork::NegotiateEncryptionBase::Create(nullptr, *session, 2, 2, context);
    klfuzz::Require(session->ReceiveCommand(klhelper::CCommand(
        klhelper::CMD_REQUESTENCRYPTION2, data, static_cast<std::uint32_t>(size))));
    return 0;
}
