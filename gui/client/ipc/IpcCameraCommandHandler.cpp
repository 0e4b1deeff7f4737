#include "gui/client/ipc/IpcCameraCommandHandler.h"

#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/ReconnectStateNotice.h"
#include "ipc/InterProcessBase.h"
#include "media/video/CCamera.h"

namespace klgui
{
namespace
{
constexpr std::uint8_t kReconnectType = klhelper::reconnectstate::kType;
}  // namespace

std::shared_ptr<IpcCameraCommandHandler> IpcCameraCommandHandler::Create(
    const std::shared_ptr<klmultimedia::CCamera>& camera,
    const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint)
{
    auto handler = std::make_shared<IpcCameraCommandHandler>(camera);
    RegisterForCommands(handler, endpoint);
    return handler;
}

IpcCameraCommandHandler::IpcCameraCommandHandler(std::weak_ptr<klmultimedia::CCamera> camera)
    : m_camera(std::move(camera))
{
}

void IpcCameraCommandHandler::GetCommands(klinterprocessbase::CommandMap& commands)
{
    commands[klhelper::ipclink::ClassSessionManager][klinterprocessbase::PriorityDefault] = {
        kReconnectType};
}

bool IpcCameraCommandHandler::HandleCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (command->GetCommandType() != kReconnectType ||
        command->GetParamUChar(klhelper::BCommand::kParamCommandClass).second !=
            klhelper::ipclink::ClassSessionManager)
    {
        return false;
    }
    const auto sessionID = command->GetParamUInt(klhelper::ipclink::ParamSessionId);
    const auto reconnecting = command->GetParamBool(klhelper::reconnectstate::kParamReconnecting);
    const auto camera = m_camera.lock();
    if (camera && sessionID.first != 0 && reconnecting.first != 0)
    {
        camera->IgnoreParticipant(
            klhelper::ParticipantIdentifier(
                command->GetParamINT64(klhelper::reconnectstate::kParamParticipant).second),
            reconnecting.second);
    }
    return true;
}

void InstallCameraCommandHandlerFactory(
    std::shared_ptr<klinterprocessbase::InterProcessBase> endpoint)
{
    klmultimedia::CCamera::SetIpcHandlerFactory(
        [endpoint](const std::shared_ptr<klmultimedia::CCamera>& camera) -> std::shared_ptr<void>
        {
            const auto link =
                endpoint ? endpoint : klinterprocessbase::InterProcessBase::GetEndpoint();
            if (!link)
            {
                return nullptr;
            }
            return IpcCameraCommandHandler::Create(camera, link);
        });
}

}  // namespace klgui
