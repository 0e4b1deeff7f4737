// What a partner sends on a session's legacy data channel: a run of data
// packets, acknowledgements and resend requests (CCommands 98 to 101 and
// 106) and directed data (109) reach the session's legacy data receiver, on
// a session with or without its cipher, on a stream or the direct UDP
// carrier, optionally right after a reconnect. Whatever the numbers, the
// reorder queue stays bounded and nothing reads past a packet.
//
// Input: one byte of options (bit 0 cipher, bit 1 accept the next gap, bit 2
// direct UDP, bit 3 partner version 34), then records of a kind byte, a
// 16-bit length and that many payload bytes.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "crypto/legacy/CAESEncryption.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/network/QuietSessionEnvironment.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/datapath/LegacyDataCmdReceiver.h"
#include "network/sessions/members/CCommandReceiver.h"
#include "network/sessions/members/CarrierControl.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"

namespace
{

class FixedCarrier : public klnetwork::CarrierControl
{
public:
    FixedCarrier(klnetwork::KLSessionInformation& session, std::uint32_t carrier)
        : CarrierControl(session), m_carrier(carrier)
    {
    }
    std::uint32_t GetCurrentCarrierType() const override { return m_carrier; }
    bool HasTransportSession() const override { return true; }
    std::uint32_t GetCurrentMaxPacketSize() const override { return 0; }
    bool IsDefaultCarrierHttp() const override { return false; }

private:
    const std::uint32_t m_carrier;
};

const std::uint16_t kKinds[] = {
    klhelper::CMD_DATA3,           klhelper::CMD_DATA3_ENCRYPTED, klhelper::CMD_DATA3_RESENDPACKETS,
    klhelper::CMD_DATA3_ACKPACKET, klhelper::CMD_DATA4,           klhelper::CMD_DATA_DIRECTED};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::InstallQuietSessionEnvironment();
    using klfuzz::Require;
    klfuzz::FuzzInput input(data, size);
    const std::uint8_t options = input.TakeByte();

    auto& registry = klnetwork::KLSessionInformationManager::GetInstance();
    {
        const auto session = registry.CreateSession(0);
        session->osSession = 501;
        session->interfaceTarget = 2;
        klnetwork::SessionSetup& setup = *session->setup;
        setup.carrierControl = std::make_shared<FixedCarrier>(*session, (options & 4) ? 2 : 1);
        setup.partnerVersion = (options & 8) ? 34 : 41;
        if (options & 1)
        {
            std::uint8_t key[48];
            for (std::uint8_t index = 0; index < sizeof key; ++index)
            {
                key[index] = index;
            }
            auto cipher = std::make_shared<klhelper::CAESEncryption>();
            cipher->SetEncryptionKey(key, sizeof key);
            cipher->SetDecryptionKey(key, sizeof key);
            session->sessionEncryption = cipher;
            session->encryptionStatus = 1;
        }
        klnetwork::LegacyDataCmdReceiver& receiver = *setup.legacyDataReceiver;
        if (options & 2)
        {
            receiver.AcceptNextGap();
        }
        while (input.Left() != 0)
        {
            const std::uint8_t kind = input.TakeByte();
            const std::uint16_t length = static_cast<std::uint16_t>(
                input.TakeByte() | (static_cast<std::uint16_t>(input.TakeByte()) << 8));
            const std::vector<std::uint8_t> payload = input.TakeBytes(length);
            const std::uint16_t type = kKinds[kind % (sizeof(kKinds) / sizeof(kKinds[0]))];
            if (type == klhelper::CMD_DATA_DIRECTED)
            {
                // As the meeting authentication hands directed data on.
                receiver.AccumulateDirect(payload.data(),
                                          static_cast<std::uint32_t>(payload.size()),
                                          (kind & 0x80) != 0, static_cast<std::uint8_t>(kind << 3));
                continue;
            }
            setup.commandReceiver->ReceiveCCommand(klhelper::CCommand(
                type, payload.data(), static_cast<std::uint32_t>(payload.size())));
            Require(receiver.GetReorderQueueCount() <= 4096 + 20);
        }
    }
    registry.Shutdown();
    return 0;
}
