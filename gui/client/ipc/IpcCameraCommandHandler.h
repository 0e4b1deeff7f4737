#pragma once

#include <memory>

#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klmultimedia
{
class CCamera;
}

namespace klgui
{

// The camera's receiver of the network side's reconnect notices (class 2,
// type 16): a participant that reconnects gets no camera video until it is
// back. Made and kept by the camera, held weakly.
//
// Threads: the link's general strand. It shares the default priority (4)
// with the outgoing manager's handler, so both run for the same command and
// the camera hears the same arguments twice, which changes nothing.
class IpcCameraCommandHandler : public klinterprocessbase::IpcCommandHandlerBase
{
public:
    static std::shared_ptr<IpcCameraCommandHandler> Create(
        const std::shared_ptr<klmultimedia::CCamera>& camera,
        const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint);

    explicit IpcCameraCommandHandler(std::weak_ptr<klmultimedia::CCamera> camera);

    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;

private:
    const std::weak_ptr<klmultimedia::CCamera> m_camera;
};

// Makes every camera created from now on get its handler, registered at
// `endpoint` (the process-wide one when null, looked up as each camera is
// made). Installed once at start-up.
void InstallCameraCommandHandlerFactory(
    std::shared_ptr<klinterprocessbase::InterProcessBase> endpoint = nullptr);

}  // namespace klgui
