#include "gui/server/incoming/IncomingLoginHandler.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/SessionStartNotice.h"
#include "session/login/CLoginServer.h"
#include "session/login/LoginManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace
{
constexpr int kSessionClass = klhelper::sessionstart::kClass;
constexpr std::uint8_t kSessionStartType = klhelper::sessionstart::kType;
constexpr std::uint8_t kServerLoginParam = klhelper::sessionstart::kLoginInInterface;
}  // namespace

IncomingLoginHandler::IncomingLoginHandler(std::shared_ptr<klhelper::ISettings> settings)
    : m_settings(std::move(settings))
{
}

void IncomingLoginHandler::GetCommands(klinterprocessbase::CommandMap& commands)
{
    commands[kSessionClass][klinterprocessbase::PriorityIncomingSessions].insert(kSessionStartType);
}

bool IncomingLoginHandler::HandleCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!command || command->GetCommandType() != kSessionStartType)
    {
        return false;
    }
    const auto flag = command->GetParamUInt(kServerLoginParam);
    const auto flagByte = command->GetParamBool(kServerLoginParam);
    if (!(flag.first != 0 ? flag.second != 0 : flagByte.second))
    {
        return false;
    }
    const std::uint32_t sessionID = command->GetParamUInt(klhelper::ipclink::ParamSessionId).second;
    const std::shared_ptr<klshared::LoginManager> registry = klshared::LoginManager::GetInstance();
    if (sessionID == 0 || registry->FindLogin(sessionID))
    {
        klhelper::Log(
            klhelper::LogFormat(L"IncomingLoginHandler: no new login for session %1%") % sessionID,
            klhelper::LogLevelWarning);
        return true;
    }
    std::shared_ptr<klhelper::ISettings> settings = m_settings;
    if (!settings)
    {
        settings = klshared::GetUserSettings();
    }
    if (!settings)
    {
        klhelper::Log(L"IncomingLoginHandler: no settings for the login", klhelper::LogLevelError);
        return true;
    }
    const auto login = klshared::CLoginServer::Create({}, settings);
    // Registered before its thread runs, so that the end of a short login
    // finds it in the registry to remove.
    registry->AddLogin(login);
    login->Start(*command, sessionID);
    return true;
}

}  // namespace klgui
