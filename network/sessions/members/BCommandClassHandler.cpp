#include "network/sessions/members/BCommandClassHandler.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/registry/SessionSetup.h"

namespace klnetwork
{
namespace
{
constexpr std::uint8_t kBchTypeLegacyData = 53;
constexpr std::uint32_t kBchLegacyStream = 128;

void LogNoDataPath(const wchar_t* what)
{
    klhelper::Log(std::wstring(L"DataCmdSender: ") + what + L": no data path in this program",
                  klhelper::LogLevelWarning);
}

DataCmdSender* CurrentDataSender(KLSessionInformation& session)
{
    return session.setup ? session.setup->currentDataSender.load() : nullptr;
}
}  // namespace

void BCommandClassHandler::ReceivedCommand(klhelper::BCommand& command)
{
    m_pre(command);
    if (m_filter(command))
    {
        return;
    }
    HandleClassCommand(command);
    m_post(command);
}

void DataCmdSender::SendCommand(const klhelper::BCommand&)
{
    LogNoDataPath(L"command dropped");
}

void DataCmdSender::AppendToStream(std::uint32_t, const klhelper::BCommand&)
{
    LogNoDataPath(L"stream data dropped");
}

void DataCmdSender::SendAllData() {}

void KLCommandSender::HandleClassCommand(klhelper::BCommand& command)
{
    KLSessionInformation& session = GetSession();
    if (command.GetCommandType() == kBchTypeLegacyData)
    {
        if (session.setup && session.setup->legacyDataSender)
        {
            session.setup->legacyDataSender->AppendToStream(kBchLegacyStream, command);
            session.setup->legacyDataSender->SendAllData();
        }
        return;
    }
    if (DataCmdSender* sender = CurrentDataSender(session))
    {
        sender->SendCommand(command);
    }
}

void KLCommandReceiver::HandleClassCommand(klhelper::BCommand& command)
{
    KLSessionInformation& session = GetSession();
    if (session.setup && session.setup->ipcHandler)
    {
        // Mask 0: the processes the record names.
        session.setup->ipcHandler->SendCommandToGUI(command, 0, false);
    }
}

void RSCommandSender::HandleClassCommand(klhelper::BCommand& command)
{
    if (DataCmdSender* sender = CurrentDataSender(GetSession()))
    {
        sender->SendCommand(command);
    }
}

}  // namespace klnetwork
