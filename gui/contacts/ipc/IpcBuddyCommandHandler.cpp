#include "gui/contacts/ipc/IpcBuddyCommandHandler.h"

#include "app/dispatch/MainThreadCall.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "ipc/InterProcessBase.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using namespace klhelper::ipclink;
namespace accountname = klhelper::ipccontrol::accountname;

constexpr std::uint8_t kAccountNameType = 37;

// The contact-list types the client reads; each is handed on unchanged.
const klinterprocessbase::CommandTypeSet kBuddyTypes = {
    1,  6,  7,  8,  9,  10,  11,  12,  13,  14,  16,  19,  20,  21,  22, 25, 31,
    33, 40, 41, 43, 44, 45,  46,  47,  57,  64,  65,  66,  70,  72,  81, 82, 85,
    86, 87, 90, 93, 99, 106, 111, 112, 120, 130, 133, 139, 141, 157, 162};

void PostWithDispatcher(std::function<void()> work)
{
    if (const auto main = GetMainThreadCall())
    {
        main->Post(work);
        return;
    }
    klhelper::Log(L"IpcBuddyCommandHandler: no main thread, contact-list command dropped",
                  klhelper::LogLevelWarning);
}

}  // namespace

IpcBuddyCommandHandlerImpl::IpcBuddyCommandHandlerImpl(
    std::weak_ptr<CBListRoot> root, std::weak_ptr<klinterprocessbase::InterProcessBase> endpoint,
    PostToMainThread post)
    : m_root(std::move(root)),
      m_endpoint(std::move(endpoint)),
      m_post(post ? std::move(post) : PostToMainThread(PostWithDispatcher))
{
}

void IpcBuddyCommandHandlerImpl::PostBuddyCommand(const std::shared_ptr<BCommand>& command)
{
    m_post(
        [command]
        {
            if (const auto receiver = CBuddyClientReceive::Peek())
            {
                receiver->ProcessCommand(*command);
                return;
            }
            klhelper::Log(klhelper::LogFormat(L"IpcBuddyCommandHandler: no contact-list receiver, "
                                              L"command %1% dropped") %
                              static_cast<int>(command->GetCommandType()),
                          klhelper::LogLevelWarning);
        });
}

void IpcBuddyCommandHandlerImpl::HandleAccountNameRequest(const std::shared_ptr<BCommand>& command)
{
    const auto endpoint = m_endpoint.lock();
    if (!endpoint)
    {
        return;
    }
    const std::shared_ptr<CBListRoot> root = m_root.lock();
    BCommand reply(kAccountNameType, ClassControl, command);
    const std::uint32_t accountID = command->GetParamUInt(accountname::kAccountId).second;
    if (accountID != 0)
    {
        const std::wstring fallback = command->GetParamString(accountname::kFallbackName).second;
        reply.AddParam(accountname::kName,
                       root ? root->GetBuddyName(accountID, fallback)
                            : (fallback.empty() ? CBListRoot::kUnknownUser : fallback));
    }
    else
    {
        const klbuddytypes::tAccountProperties account =
            root ? root->GetAccountProperties() : klbuddytypes::tAccountProperties();
        reply.AddParamUInt(accountname::kAccountId, account.accountID);
        reply.AddParam(accountname::kDisplayName, account.displayName);
        reply.AddParam(accountname::kName, account.loginName);
    }
    endpoint->SendCommand(reply, command->GetParamUInt(accountname::kAnswerMask).second);
}

std::shared_ptr<IpcBuddyCommandHandler> IpcBuddyCommandHandler::Create(
    std::weak_ptr<CBListRoot> root,
    const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint,
    IpcBuddyCommandHandlerImpl::PostToMainThread post)
{
    auto handler = std::make_shared<IpcBuddyCommandHandler>(
        std::make_shared<IpcBuddyCommandHandlerImpl>(std::move(root), endpoint, std::move(post)));
    RegisterForCommands(handler, endpoint);
    return handler;
}

IpcBuddyCommandHandler::IpcBuddyCommandHandler(std::shared_ptr<IBuddyCommandHandlerIpcImpl> impl)
    : m_impl(std::move(impl))
{
}

void IpcBuddyCommandHandler::GetCommands(klinterprocessbase::CommandMap& commands)
{
    commands[ClassControl][klinterprocessbase::PriorityDefault] = {kAccountNameType};
    commands[ClassBuddy][klinterprocessbase::PriorityDefault] = kBuddyTypes;
}

bool IpcBuddyCommandHandler::HandleCommand(const std::shared_ptr<BCommand>& command)
{
    const std::uint8_t commandClass = command->GetParamUChar(BCommand::kParamCommandClass).second;
    if (commandClass == ClassBuddy)
    {
        m_impl->PostBuddyCommand(command);
        return true;
    }
    if (commandClass == ClassControl && command->GetCommandType() == kAccountNameType)
    {
        m_impl->HandleAccountNameRequest(command);
        return true;
    }
    return false;
}

}  // namespace klgui
