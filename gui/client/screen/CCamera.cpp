/*
 * Keeps one process-wide camera in a shared slot, together with the set of participants that are
 * to get no camera video.
 */
#include "gui/client/screen/CCamera.h"

#include "core/identity/ParticipantIdentifier.h"
#include "gui/client/ipc/IpcCameraCommandHandler.h"
#include "ipc/InterProcessBase.h"
#include "platform/process/SharedSlot.h"

namespace klmultimedia
{
namespace
{
klplatform::SharedSlot<CCamera> g_camera;
}  // namespace

std::shared_ptr<CCamera> CCamera::Create(
    std::shared_ptr<klinterprocessbase::InterProcessBase> endpoint)
{
    auto camera = std::make_shared<CCamera>();
    if (!endpoint)
    {
        endpoint = klinterprocessbase::InterProcessBase::GetEndpoint();
    }
    if (endpoint)
    {
        camera->m_commandHandler = klgui::IpcCameraCommandHandler::Create(camera, endpoint);
    }
    // Published last, so that a camera found through GetInstance already has its command handler,
    // provided there was an endpoint.
    g_camera.Set(camera);
    return camera;
}

std::shared_ptr<CCamera> CCamera::GetInstance()
{
    return g_camera.Get();
}

void CCamera::Release()
{
    // Empties the slot only; a caller that still holds the camera keeps it alive.
    g_camera.Set(nullptr);
}

void CCamera::IgnoreParticipant(const klhelper::ParticipantIdentifier& participant, bool ignore)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (ignore)
    {
        // Being a set, it holds a participant ignored twice only once, so a single resume is
        // enough.
        m_ignored.insert(participant.ToInt64());
    }
    else
    {
        m_ignored.erase(participant.ToInt64());
    }
}

bool CCamera::IsIgnored(const klhelper::ParticipantIdentifier& participant) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ignored.count(participant.ToInt64()) != 0;
}

}  // namespace klmultimedia
