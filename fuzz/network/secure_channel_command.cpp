// Commands of the secure channel as a peer sends them to a connected
// endpoint: the first byte chooses the way in, the rest is the command.
//   even: a router command of any kind (handshake messages, secure packets,
//         error commands, authority answers), as parsed from the rest;
//   odd:  the plaintext of a secure packet's inner command, sealed with the
//         connection's session key (the checks of sender, serial and
//         payload).
// A connection that the input closed is connected again for the next one.
#include <cstdint>

#include "core/wire/BCommandValues.h"
#include "crypto/ciphers/CipherAESGCM.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/network/SecureChannelPair.h"
#include "network/securenetwork/channel/SecureNetworkCommands.h"

namespace
{

using klfuzz::SecureChannelPair;

klhelper::BCommand SealedPacket(SecureChannelPair& pair, const klhelper::ByteArrayTuple& inner)
{
    const auto key =
        std::make_shared<klencrypt::CryptoKeyAES>(false, pair.clientConnection->GetKeyMaterial());
    klhelper::BCommand packet(klhelper::SecureNetworkCommands::SecurePacket,
                              klhelper::SecureNetworkCommands::kCommandClass, nullptr);
    klhelper::AddParamUInt32(packet, 1, SecureChannelPair::kClientID);
    klhelper::AddParamUInt32(packet, 2, pair.serverConnection->GetConnectionID());
    packet.AddParam(3, klencrypt::CipherAESGCM(key).Encrypt(inner));
    return packet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    SecureChannelPair& pair = SecureChannelPair::Get();
    if (pair.serverConnection->GetState() != klencrypt::SecureNetworkConnection::STATE_CONNECTED)
    {
        pair.Reconnect();
    }
    klfuzz::FuzzInput input(data, size);
    const bool sealed = (input.TakeByte() & 1) != 0;
    const klhelper::ByteArrayTuple rest = klfuzz::ToTuple(input.TakeRest());
    klhelper::BCommand command;
    if (sealed)
    {
        command = SealedPacket(pair, rest);
    }
    else
    {
        command.Parse(rest.Data(), static_cast<std::int32_t>(rest.Length()));
    }
    auto ack = klhelper::CRCmdAck::Create([](klhelper::CRCmdAck::TContent&) {});
    pair.server->ReceiveCommand(command, SecureChannelPair::kServerID, SecureChannelPair::kClientID,
                                ack);
    pair.client->sent.clear();
    pair.server->sent.clear();
    return 0;
}
