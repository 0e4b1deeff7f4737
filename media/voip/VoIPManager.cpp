#include "media/voip/VoIPManager.h"

#include <utility>

#include "media/audio/CMediaManager.h"
#include "media/audio/hub/CAudioDriver.h"
#include "media/voip/filters/IDataSupplier.h"
#include "media/voip/receiver/VoiceReceiver.h"
#include "media/voip/sender/VoiceSender.h"

namespace klmultimedia
{

VoIPManager::VoIPManager(VoiceSenderEnvironment senderEnvironment)
    : m_senderEnvironment(std::move(senderEnvironment))
{
}

VoIPManager::~VoIPManager()
{
    if (m_audioDriver)
    {
        m_audioDriver->SetVoiceSenderDevices(nullptr);
    }
}

std::shared_ptr<VoiceSender> VoIPManager::GetOrCreateVoiceSender()
{
    std::lock_guard<std::mutex> creationLock(m_senderCreationMutex);
    auto sender = GetVoiceSender();
    if (!sender)
    {
        VoiceSenderEnvironment environment = m_senderEnvironment;
        if (!environment.currentDevices)
        {
            if (!m_audioDriver)
            {
                m_audioDriver = CAudioDriver::GetInstance();
            }
            // Read here rather than on the sender's strand, which would wait
            // for the main thread while the main thread may wait for it.
            const auto devices = std::make_pair(m_audioDriver->GetCurrentInputDevice(),
                                                m_audioDriver->GetCurrentOutputDevice());
            environment.currentDevices = [devices] { return devices; };
        }
        sender = VoiceSender::Create(std::move(environment));
        if (m_audioDriver)
        {
            const std::weak_ptr<VoiceSender> weak = sender;
            m_audioDriver->SetVoiceSenderDevices(
                [weak](const AudioDeviceIdentifier& input, const AudioDeviceIdentifier& output)
                {
                    if (const auto living = weak.lock())
                    {
                        living->SetAudioDevices(input, output);
                    }
                });
        }
        {
            std::lock_guard<std::mutex> supplierLock(m_supplierMutex);
            sender->SetDataSupplier(m_supplier);
        }
        CMediaManager::GetInstance()->SetVoiceSender(sender);
        std::lock_guard<std::mutex> lock(m_senderMutex);
        m_sender = sender;
    }
    return sender;
}

std::shared_ptr<VoiceSender> VoIPManager::GetVoiceSender() const
{
    std::lock_guard<std::mutex> lock(m_senderMutex);
    return m_sender.lock();
}

std::shared_ptr<VoiceReceiver> VoIPManager::GetOrCreateVoiceReceiver()
{
    std::lock_guard<std::mutex> lock(m_receiverMutex);
    auto receiver = m_receiver.lock();
    if (!receiver)
    {
        receiver = VoiceReceiver::Create();
        // The receiver answers on its strand; the manager may be gone by
        // then.
        const std::weak_ptr<VoIPManager> weak = weak_from_this();
        receiver->RequestPlaybackDataSupplier(
            [weak](std::weak_ptr<MultimediaPipeline::IDataSupplier> supplier)
            {
                if (const auto manager = weak.lock())
                {
                    manager->SetReceiverDataSupplier(supplier);
                }
            });
        m_receiver = receiver;
    }
    return receiver;
}

std::shared_ptr<VoiceReceiver> VoIPManager::GetVoiceReceiver() const
{
    std::lock_guard<std::mutex> lock(m_receiverMutex);
    return m_receiver.lock();
}

void VoIPManager::SetReceiverDataSupplier(
    const std::weak_ptr<MultimediaPipeline::IDataSupplier>& supplier)
{
    {
        std::lock_guard<std::mutex> lock(m_supplierMutex);
        m_supplier = supplier;
    }
    if (const auto sender = GetVoiceSender())
    {
        sender->SetDataSupplier(supplier);
    }
}

std::shared_ptr<IVoiceReceiver> VoIPManager::GetOrCreateVoiceReceiver(std::uint32_t /*sessionID*/)
{
    return GetOrCreateVoiceReceiver();
}

void VoIPManager::SubscribeVoiceSenderActivity(const VoiceSenderActivitySlot& slot)
{
    const auto sender = GetVoiceSender();
    if (!sender || !slot)
    {
        return;
    }
    sender->SubscribeActivityStatus([slot](VoiceSenderActivityStatus status)
                                    { slot(static_cast<std::int32_t>(status)); });
}

}  // namespace klmultimedia
