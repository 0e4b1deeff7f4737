/*
 * Answers each camera query from one of two hardware objects, chosen by a flag that goes from
 * false to true once and never back. Listeners added to both in the constructor feed their notices
 * in: those of the object in use are passed on through Report, and the machine's first connection
 * flips the flag. The mutex guards that flag alone and is released before other objects or
 * listeners are called.
 */
#include "platform/video/StandInUntilFirstCamera.h"

#include <utility>

#include "platform/machine/DesktopLog.h"

namespace klplatform
{

StandInUntilFirstCamera::StandInUntilFirstCamera(std::unique_ptr<CameraHardware> machine,
                                                 CameraHardware& standIn)
    : m_standIn(standIn), m_machine(std::move(machine))
{
    m_standInToken = m_standIn.AddListener([this](Change change, const CameraDeviceInfo& device)
                                           { StandInChanged(change, device); });
    m_machineToken = m_machine->AddListener([this](Change change, const CameraDeviceInfo& device)
                                            { MachineChanged(change, device); });
    // A camera that came before the listener was added.
    if (!m_machine->Devices().empty())
    {
        // Only the flag is set, with no Report, as nothing can listen to this object before its
        // constructor ends. MachineChanged may already be running on the machine's thread, hence
        // the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_machineCameras = true;
    }
}

StandInUntilFirstCamera::~StandInUntilFirstCamera()
{
    m_machine->RemoveListener(m_machineToken);
    m_standIn.RemoveListener(m_standInToken);
}

std::string StandInUntilFirstCamera::StandInReason() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_machineCameras ? std::string() : kNoCameraReason;
}

CameraHardware& StandInUntilFirstCamera::Current() const
{
    // The lock covers the choice only. The reference stays good after it, because the switch
    // destroys neither object.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_machineCameras ? *m_machine : m_standIn;
}

void StandInUntilFirstCamera::MachineChanged(Change change, const CameraDeviceInfo& device)
{
    bool switched = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Of two cameras connected in turn, the first sets the flag and `switched`; the second
        // finds the flag set and is passed on as it is.
        if (!m_machineCameras && change == Change::Connected)
        {
            m_machineCameras = switched = true;
        }
        else if (!m_machineCameras)
        {
            return;  // nothing of the machine's was listed
        }
    }
    if (!switched)
    {
        Report(change, device);
        return;
    }
    WriteDesktopLog(DesktopLogLevel::Info, "A camera was connected (" + device.name +
                                               "): the machine's cameras are in use");
    // The flag is already set here, so a listener that calls Devices() on this notice gets the
    // machine's list.
    for (const CameraDeviceInfo& gone : m_standIn.Devices())
    {
        Report(Change::Disconnected, gone);
    }
    for (const CameraDeviceInfo& came : m_machine->Devices())
    {
        Report(Change::Connected, came);
    }
}

void StandInUntilFirstCamera::StandInChanged(Change change, const CameraDeviceInfo& device)
{
    {
        // Released before Report: a listener calling Devices() would otherwise lock this
        // non-recursive mutex a second time.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_machineCameras)
        {
            return;
        }
    }
    Report(change, device);
}

std::vector<CameraDeviceInfo> StandInUntilFirstCamera::Devices() const
{
    return Current().Devices();
}

std::optional<CameraDeviceInfo> StandInUntilFirstCamera::DefaultDevice() const
{
    return Current().DefaultDevice();
}

bool StandInUntilFirstCamera::IsInUse(const std::string& uniqueId) const
{
    return Current().IsInUse(uniqueId);
}

std::unique_ptr<CameraStream> StandInUntilFirstCamera::Open(const std::string& uniqueId, int* error)
{
    return Current().Open(uniqueId, error);
}

}  // namespace klplatform
