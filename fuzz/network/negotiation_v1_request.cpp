// The request of the session encryption negotiation version 1 (CCommand 93)
// as a partner sends it, at a responder that knows the partner's signature
// key (the fixed legacy keys, this process's own): the length, mode and key-length
// checks, the RSA block and the test block.
#include <cstdint>

#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "fuzz/FuzzKeys.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/network/StillTimers.h"
#include "network/securenetwork/binding/SecureNetworkContext.h"
#include "network/securenetwork/negotiation/NegotiateEncryptionBase.h"
#include "network/securenetwork/neighbours/SessionInformation.h"

namespace
{

class InlineTransport : public klnetwork::ITransportSession
{
public:
    void Post(std::function<void()> function) override { function(); }
    bool IsDefaultCarrierEnding() override { return false; }
    void RequestNewCarrier(int, int) override {}
};

class DiscardingSender : public klnetwork::ICommandSender
{
public:
    void SendCommand(const klhelper::CCommand&, int) override {}
};

struct Responder
{
    std::shared_ptr<InlineTransport> transport = std::make_shared<InlineTransport>();
    std::shared_ptr<klnetwork::SecureNetworkContext> context =
        std::make_shared<klnetwork::SecureNetworkContext>(std::make_shared<klfuzz::StillTimers>());
    klhelper::ByteArrayTuple signatureKey;

    Responder() : signatureKey(klfuzz::FixedLegacyKeyBlob(1)) {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    static Responder responder;
    auto session = std::make_shared<klnetwork::KLSessionInformation>();
    session->transportSession = responder.transport;
    session->commandSender = std::make_shared<DiscardingSender>();
    session->partnerSignatureKey = responder.signatureKey;
    int completions = 0;
    auto negotiation = klnetwork::NegotiateEncryptionBase::Create(
        [&completions](bool) { ++completions; }, *session, 1, 2, responder.context);
    session->ReceiveCommand(klhelper::CCommand(klhelper::CMD_REQUESTENCRYPTION, data,
                                               static_cast<std::uint32_t>(size)));
    klfuzz::Require(completions == 1);  // confirmed or refused, once
    return 0;
}
