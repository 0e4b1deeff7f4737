#pragma once

#include <memory>
#include <mutex>

#include "media/voip/sender/VoiceSenderEnvironment.h"
#include "session/media/SessionMedia.h"

namespace MultimediaPipeline
{
class IDataSupplier;
}

namespace klmultimedia
{

class CAudioDriver;
class VoiceReceiver;
class VoiceSender;

// Meeting voice of the process: the one voice sender and the one voice
// receiver, each made on first demand and kept only while somebody holds
// it (the manager's references are weak). It is the sessions' media
// context: a session hands its voice commands to the receiver it gets here.
//
// Any thread: a mutex per object guards its creation; the getters only lock
// the weak references, never waiting for a creation in progress.
class VoIPManager : public IVoIPManager, public std::enable_shared_from_this<VoIPManager>
{
public:
    // `senderEnvironment` is what every sender made here starts with; the
    // owner names the sessions there (the media layer cannot list them).
    explicit VoIPManager(VoiceSenderEnvironment senderEnvironment = {});
    ~VoIPManager() override;
    VoIPManager(const VoIPManager&) = delete;
    VoIPManager& operator=(const VoIPManager&) = delete;

    // The living sender or a new one, which starts on the audio driver's
    // current devices, follows the driver's device choice, gets the
    // receiver's playback data and is registered with the media manager
    // (whose end terminates it). Asks the main thread for the devices when
    // it creates one.
    std::shared_ptr<VoiceSender> GetOrCreateVoiceSender();
    std::shared_ptr<VoiceSender> GetVoiceSender() const;
    // The living receiver or a new one, whose playback data the sender is
    // given.
    std::shared_ptr<VoiceReceiver> GetOrCreateVoiceReceiver();
    std::shared_ptr<VoiceReceiver> GetVoiceReceiver() const;
    // The receiver's playback data (the latest announced), passed on to the
    // living sender and to every later one.
    void SetReceiverDataSupplier(const std::weak_ptr<MultimediaPipeline::IDataSupplier>& supplier);

    // The session layer's media context: the receiver, for any session, and
    // the living sender's activity status.
    std::shared_ptr<IVoiceReceiver> GetOrCreateVoiceReceiver(std::uint32_t sessionID) override;
    void SubscribeVoiceSenderActivity(const VoiceSenderActivitySlot& slot) override;

private:
    const VoiceSenderEnvironment m_senderEnvironment;
    // Held while a sender is made, which may wait for the main thread: the
    // getter never takes it, so a caller that the main thread waits for
    // cannot close the circle.
    std::mutex m_senderCreationMutex;
    mutable std::mutex m_senderMutex;  // m_sender only
    std::weak_ptr<VoiceSender> m_sender;
    // Kept while the manager lives, so that the sender's device hook stays.
    std::shared_ptr<CAudioDriver> m_audioDriver;
    mutable std::mutex m_receiverMutex;
    std::weak_ptr<VoiceReceiver> m_receiver;
    mutable std::mutex m_supplierMutex;
    std::weak_ptr<MultimediaPipeline::IDataSupplier> m_supplier;
};

}  // namespace klmultimedia
