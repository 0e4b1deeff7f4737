/*
 * Creates the file box's instance through a replaceable factory and settles which id it runs
 * under. CreateInstance works whether or not an id is already held: a held id goes into the
 * factory's parameters and is registered, and only without one does CanInitiate decide whether
 * this side makes a new one. Infos and Chunks commands then go to whatever instance is current.
 * The id and the instance change only under the object's mutex, while the factory has a
 * process-wide mutex of its own.
 */
#include "datatransfer/filesharing/DataTransceiverFileBox.h"

#include "core/logging/Logging.h"
#include "datatransfer/features/AdoptDataTransceiverId.h"
#include "datatransfer/filesharing/FileBoxStreamInstance.h"
#include "datatransfer/filesharing/IDataTransceiverInstanceFileBox.h"
#include "datatransfer/transceiver/DataTransceiverManager.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"

namespace kldatatransceiver
{
namespace
{
constexpr std::uint32_t kFileBoxRemoteControlMode = 1;
constexpr std::uint32_t kFileBoxMeetingMode = 9;

std::mutex g_factoryMutex;
DataTransceiverFileBox::InstanceFactory g_factory;

// Returns a copy, so the factory itself runs after g_factoryMutex is released, and a concurrent
// SetInstanceFactory affects only later creations.
DataTransceiverFileBox::InstanceFactory InstalledFactory()
{
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    return g_factory ? g_factory : &FileBoxStreamInstance::Create;
}
}  // namespace

DataTransceiverFileBox::DataTransceiverFileBox(const std::weak_ptr<DataTransceiverManager>& manager)
    : m_manager(manager)
{
}

DataTransceiverFileBox::~DataTransceiverFileBox() = default;

void DataTransceiverFileBox::SetInstanceFactory(const InstanceFactory& factory)
{
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    g_factory = factory;
}

std::shared_ptr<IDataTransceiverInstanceFileBox> DataTransceiverFileBox::GetInstance(
    std::uint32_t) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_instance;
}

std::uint32_t DataTransceiverFileBox::GetDataTransceiverId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dataTransceiverId;
}

bool DataTransceiverFileBox::CreateInstance(
    std::uint32_t kind, const std::shared_ptr<klshared::CPseudoSocket>& socket,
    const std::shared_ptr<klshared::CConnectParam>& connectParam, std::uint64_t maxFileSize,
    const std::function<void()>& completion)
{
    // Held to the end, also while the factory and SendInit run. std::mutex is not recursive, so
    // neither may call back into this file box on the same thread.
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto manager = m_manager.lock();
    if (!manager || kind != kInstanceKind)
    {
        return false;
    }
    const auto factory = InstalledFactory();
    InstanceParameters parameters;
    parameters.dataTransceiverId = m_dataTransceiverId;
    parameters.socket = socket;
    parameters.completion = completion;
    parameters.connectParam = connectParam;
    parameters.maxFileSize = maxFileSize;
    const auto instance = factory(parameters);
    // The member is assigned only after this check, so a failed creation leaves an earlier
    // instance in place.
    if (!instance)
    {
        return false;
    }
    m_instance = instance;
    // Zero means that no id is held yet. With a held id, say 7, the instance was already built
    // with 7, and no Init is sent from here.
    if (m_dataTransceiverId != 0)
    {
        manager->RegisterDataTransceiverId(m_dataTransceiverId, kInstanceClass);
    }
    else if (CanInitiate(connectParam))
    {
        // The instance was built with id 0, so it must be given the new id before it sends Init.
        m_dataTransceiverId = manager->NewDataTransceiverId();
        instance->SetDataTransceiverId(m_dataTransceiverId);
        instance->SendInit(false);
        manager->RegisterDataTransceiverId(m_dataTransceiverId, kInstanceClass);
    }
    // Also true when this side may not initiate; the id then stays 0 until SetDataTransceiverId is
    // called.
    return true;
}

bool DataTransceiverFileBox::CanInitiate(
    const std::shared_ptr<klshared::CConnectParam>& connectParam)
{
    if (!connectParam || !connectParam->GetParticipantManager())
    {
        return false;
    }
    const auto& participants = *connectParam->GetParticipantManager();
    const auto me = participants.GetMyParticipantIdentifier();
    const bool alone = participants.GetParticipantCount() == 1;
    // In this mode the connection mode is not consulted: an organizer with one other participant
    // present already gets false.
    if (participants.IsAllCapabilitiesMode())
    {
        return alone && participants.IsParticipantOrganizer(me);
    }
    // Mode 9 with two participants skips this branch, fails the mode 1 test below and ends at
    // false.
    if (connectParam->GetConnectionMode() == kFileBoxMeetingMode && alone)
    {
        return participants.IsParticipantOrganizer(me) && participants.IsParticipantPresenter(me);
    }
    if (connectParam->GetConnectionMode() == kFileBoxRemoteControlMode)
    {
        return participants.IsParticipantPresenter(me);
    }
    return false;
}

void DataTransceiverFileBox::SetDataTransceiverId(std::uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    AdoptDataTransceiverId(m_manager, kInstanceClass, id, m_dataTransceiverId, m_instance);
}

void DataTransceiverFileBox::ProcessInfos(const std::shared_ptr<klhelper::BCommand>& command)
{
    // GetInstance releases the mutex before the command is processed, and the local pointer keeps
    // the instance alive if CreateInstance replaces it meanwhile.
    if (const auto instance = GetInstance(kInstanceKind))
    {
        instance->ProcessInfos(command);
    }
}

void DataTransceiverFileBox::ProcessChunks(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (const auto instance = GetInstance(kInstanceKind))
    {
        instance->ProcessChunks(command);
    }
}

}  // namespace kldatatransceiver
