#include "network/sessions/datapath/LegacyDataAccumulator.h"

#include <algorithm>
#include <vector>

#include "core/bytes/CStreamData.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandStreamReader.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "crypto/legacy/CAESEncryption.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/datapath/DataPathSession.h"
#include "network/sessions/datapath/StreamHeaderCommand.h"
#include "network/sessions/registry/SessionSetup.h"

namespace klnetwork
{
namespace
{
constexpr std::uint8_t kLdaFlagCompressed = 0x08;
}  // namespace

LegacyDataAccumulator::LegacyDataAccumulator(KLSessionInformation& session)
    : DataAccumulator(session)
{
}

LegacyDataAccumulator::~LegacyDataAccumulator() = default;

std::shared_ptr<klhelper::BCommandStreamReader> LegacyDataAccumulator::ParserOf(std::uint8_t flags)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& parser = m_parsers[flags];
    if (!parser)
    {
        const bool compressed = (flags & kLdaFlagCompressed) != 0;
        parser = std::make_shared<klhelper::BCommandStreamReader>(
            std::make_shared<klhelper::CStreamData>(compressed
                                                        ? klhelper::CStreamData::ModeDecompress
                                                        : klhelper::CStreamData::ModePlain,
                                                    0));
    }
    return parser;
}

void LegacyDataAccumulator::Accumulate(const std::uint8_t* bytes, std::uint32_t length,
                                       bool encrypted, std::uint8_t flags)
{
    KLSessionInformation& session = GetSession();
    const auto parser = ParserOf(flags);
    std::vector<std::uint8_t> data(bytes, bytes + length);
    if (encrypted)
    {
        if (!session.sessionEncryption)
        {
            klhelper::Log(klhelper::LogFormat(L"LegacyDataAccumulator[%1%]::Accumulate(): "
                                              L"encrypted data without a session cipher, %2% "
                                              L"bytes dropped") %
                              TransportLogNumber(session) % length,
                          klhelper::LogLevelError);
            return;
        }
        session.sessionEncryption->Decrypt(data.data(), length, 0);
    }
    std::uint32_t used = 0;
    if (m_streamHeaderCount < kStreamHeaderSize)
    {
        used = std::min(length, kStreamHeaderSize - m_streamHeaderCount);
        std::copy(data.begin(), data.begin() + used, m_streamHeader.begin() + m_streamHeaderCount);
        m_streamHeaderCount += used;
        if (m_streamHeaderCount == kStreamHeaderSize)
        {
            klhelper::BCommand header(streamheader::kType, kClassSession, nullptr);
            header.AddParamUInt(klhelper::ipclink::ParamSessionId, session.sessionID);
            header.AddParam(streamheader::kBytes, m_streamHeader.data(), kStreamHeaderSize);
            header.AddParam(streamheader::kSessionText, session.sessionText);
            DeliverCommand(header);
        }
        if (used == length)
        {
            return;
        }
    }
    parser->Append(data.data() + used, length - used);
    while (const auto command = parser->TryReadCommand())
    {
        DeliverCommand(*command);
    }
}

void LegacyDataAccumulator::DeliverCommand(klhelper::BCommand& command)
{
    const KLSessionInformation& session = GetSession();
    if (command.GetParticipantIdentifier().ToInt64() == 0)
    {
        command.SetParticipantIdentifier(klhelper::ParticipantIdentifier(
            static_cast<std::int32_t>(session.partnerID), session.sessionID));
    }
    DataAccumulator::DeliverCommand(command);
}

}  // namespace klnetwork
