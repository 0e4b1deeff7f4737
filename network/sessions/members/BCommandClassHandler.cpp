/*
 * Runs a command through pre slots, filter, default handler and post slots, in that order, and
 * holds the default handlers that hand commands to the session's data senders. The command is
 * passed by reference throughout, so a change made by a filter is what gets sent.
 */
#include "network/sessions/members/BCommandClassHandler.h"

#include "core/bytes/ByteArrayTuple.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/datapath/LegacyDataCmdSender.h"
#include "network/sessions/datapath/StreamHeaderCommand.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/members/MemberCommandSignals.h"
#include "network/sessions/registry/SessionSetup.h"

namespace klnetwork
{
namespace
{
// Null when the record has no setup or no sender is set; callers must test it.
DataCmdSender* CurrentDataSender(KLSessionInformation& session)
{
    return session.setup ? session.setup->currentDataSender.load() : nullptr;
}
}  // namespace

BCommandClassHandler::BCommandClassHandler(KLSessionInformation& session)
    : KLSessionInformationMember(session),
      m_pre(std::make_unique<CommandSignal>()),
      m_filter(std::make_unique<FilterSignal>()),
      m_post(std::make_unique<CommandSignal>())
{
}

// Deleting the signals through unique_ptr needs their complete types, which are included here.
BCommandClassHandler::~BCommandClassHandler() = default;

void BCommandClassHandler::ReceivedCommand(klhelper::BCommand& command)
{
    (*m_pre)(command);
    // A true result consumes the command: neither the default handler nor the post slots see it.
    if ((*m_filter)(command))
    {
        return;
    }
    DefaultHandler(command);
    (*m_post)(command);
}

void BCommandClassHandler::SendToLocalProcesses(klhelper::BCommand& command, std::uint32_t mask)
{
    // An empty mask addresses nobody, so this is a normal exit, unlike the missing handler below,
    // which is logged as an error.
    if (mask == 0)
    {
        return;
    }
    const auto& setup = GetSession().setup;
    if (!setup || !setup->ipcHandler)
    {
        klhelper::Log(klhelper::LogFormat(L"BCommandClassHandler::SendToLocalProcesses(): no IPC "
                                          L"handler, command type %1% for mask %2% not delivered") %
                          static_cast<int>(command.GetCommandType()) % mask,
                      klhelper::LogLevelError);
        return;
    }
    setup->ipcHandler->SendCommandToGUI(command, mask, false);
}

void KLCommandSender::DefaultHandler(klhelper::BCommand& command)
{
    KLSessionInformation& session = GetSession();
    // Stream headers go out as raw bytes through the legacy sender. Without one they are dropped
    // and do not fall back to the current data sender.
    if (command.GetCommandType() == streamheader::kType)
    {
        if (session.setup && session.setup->legacyDataSender)
        {
            const klhelper::ByteArrayTuple bytes = command.GetParam(streamheader::kBytes);
            session.setup->legacyDataSender->SendRawData(bytes.Data(), bytes.Length());
        }
        return;
    }
    if (DataCmdSender* sender = CurrentDataSender(session))
    {
        sender->SendBCommand(command);
    }
}

// No special case for stream headers here. Without a current sender the command is dropped
// silently, and the post slots still run.
void RSCommandSender::DefaultHandler(klhelper::BCommand& command)
{
    if (DataCmdSender* sender = CurrentDataSender(GetSession()))
    {
        sender->SendBCommand(command);
    }
}

}  // namespace klnetwork
