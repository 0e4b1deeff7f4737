#include "session/login/BlockInformationProxy.h"

#include "core/logging/Logging.h"
#include "core/threads/CEvent.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "session/login/LoginCommands.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klshared
{
namespace
{
namespace blockinformation = klhelper::ipccontrol::blockinformation;
constexpr std::uint8_t kBlockTableType = klhelper::ipclink::Control_BlockInformation;
constexpr std::uint8_t kBlockTableClass = klhelper::ipclink::ClassControl;

void AddKey(klhelper::BCommand& command, std::uint32_t key, BlockInformationProxy::Key kind)
{
    command.AddParamUInt(blockinformation::kId, key);
    if (kind == BlockInformationProxy::Key::PartnerAddress)
    {
        login::AddBool(command, blockinformation::kByAddress, true);
    }
}
}  // namespace

BlockInformationProxy::BlockInformationProxy(std::uint32_t key, Key kind)
    : BlockInformation(static_cast<std::int32_t>(key)), m_key(key), m_kind(kind)
{
}

std::shared_ptr<BlockInformationProxy> BlockInformationProxy::Fetch(std::uint32_t key, Key kind)
{
    const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint();
    if (!endpoint)
    {
        klhelper::Log(L"BlockInformationProxy: no link to the network side",
                      klhelper::LogLevelWarning);
        return nullptr;
    }
    struct Reply
    {
        klhelper::CEvent done{false};
        bool answered = false;
        std::uint32_t values[3] = {0, 0, 0};
        bool present[3] = {false, false, false};
    };
    const auto reply = std::make_shared<Reply>();
    klhelper::BCommand request(kBlockTableType, kBlockTableClass, nullptr);
    AddKey(request, key, kind);
    login::AddBool(request, blockinformation::kQuery, true);
    endpoint->SendCommandWithResponse(
        request, ISettingsIpcEndpoint::kServiceProcessType,
        [reply](const klhelper::BCommand& answer, ISettingsIpcEndpoint::ResponseResult result)
        {
            if (result == ISettingsIpcEndpoint::ResponseAnswered)
            {
                reply->answered = true;
                const std::uint8_t numbers[3] = {blockinformation::kBlockedUntil,
                                                 blockinformation::kBlockCount,
                                                 blockinformation::kFailedAttempts};
                for (int index = 0; index < 3; ++index)
                {
                    const auto value = answer.GetParamUInt(numbers[index]);
                    reply->present[index] = value.first != 0;
                    reply->values[index] = value.second;
                }
            }
            reply->done.Set(1, true);
        },
        kFetchTimeoutSeconds);
    // The link always ends the request: an answer, its time-out or a
    // cancellation.
    reply->done.Wait();
    if (!reply->answered)
    {
        klhelper::Log(klhelper::LogFormat(L"BlockInformationProxy: no block record of %1%") % key,
                      klhelper::LogLevelError);
        return nullptr;
    }
    auto proxy = std::make_shared<BlockInformationProxy>(key, kind);
    if (reply->present[0])
    {
        proxy->m_fetchedBlockedUntil = reply->values[0];
    }
    if (reply->present[1])
    {
        proxy->m_fetchedBlockCount = reply->values[1];
    }
    if (reply->present[2])
    {
        proxy->BlockInformation::SetFailedAttempts(static_cast<std::int32_t>(reply->values[2]));
    }
    return proxy;
}

BlockInformationProxy::~BlockInformationProxy()
{
    const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint();
    if (!endpoint)
    {
        return;
    }
    klhelper::BCommand writeBack(kBlockTableType, kBlockTableClass, nullptr);
    AddKey(writeBack, m_key, m_kind);
    login::AddBool(writeBack, blockinformation::kQuery, false);
    writeBack.AddParamUInt(blockinformation::kBlockedUntil, m_blockedUntilIncrease);
    writeBack.AddParamUInt(blockinformation::kBlockCount, m_blockCountIncrease);
    writeBack.AddParamUInt(blockinformation::kFailedAttempts,
                           static_cast<std::uint32_t>(GetFailedAttempts()));
    login::AddBool(writeBack, blockinformation::kRemove, m_remove);
    endpoint->SendCommand(writeBack, ISettingsIpcEndpoint::kServiceProcessType);
}

void BlockInformationProxy::SetBlockedUntil(std::uint32_t blockedUntil)
{
    if (blockedUntil >= m_fetchedBlockedUntil)
    {
        m_blockedUntilIncrease = blockedUntil - m_fetchedBlockedUntil;
    }
}

std::uint32_t BlockInformationProxy::GetBlockedUntil() const
{
    return m_fetchedBlockedUntil + m_blockedUntilIncrease;
}

void BlockInformationProxy::SetBlockCount(std::uint32_t blockCount)
{
    if (blockCount >= m_fetchedBlockCount)
    {
        m_blockCountIncrease = blockCount - m_fetchedBlockCount;
    }
}

std::uint32_t BlockInformationProxy::GetBlockCount() const
{
    return m_fetchedBlockCount + m_blockCountIncrease;
}

}  // namespace klshared
