#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/threads/SignalConnectionDeclarations.h"
#include "media/voip/sender/VoiceSenderSessionFormatChannelManager.h"

namespace klmultimedia
{

// The voice sender's record of one session: its transmission switch, its
// channel manager once the session was accepted, and a listener waiting
// for the manager. A record made for a subscriber or listener before the
// session was added stays uninitialised (ID -1) until it is.
//
// Threads: the voice sender's strand only; subscribers are called there.
class VoiceSenderSession
{
public:
    using ListenerSlot = VoiceSenderSessionFormatChannelManager::ListenerSlot;
    using StateSlot = std::function<void(bool transmitting)>;

    VoiceSenderSession();
    ~VoiceSenderSession();
    VoiceSenderSession(const VoiceSenderSession&) = delete;
    VoiceSenderSession& operator=(const VoiceSenderSession&) = delete;

    void Init(std::int32_t sessionId,
              std::shared_ptr<VoiceSenderSessionFormatChannelManager> channelManager,
              const std::wstring& logPrefix);
    bool IsInitialised() const { return m_sessionId != -1; }
    std::int32_t GetSessionId() const { return m_sessionId; }
    bool IsTransmitting() const { return m_transmission; }

    void SetTransmission(bool on);
    // Without a manager the slot waits (a later one replaces it).
    void AddListener(const std::shared_ptr<ListenerSlot>& slot);
    void RemoveListeners();
    // Connects and tells every subscriber the current state.
    void Subscribe(const StateSlot& slot);
    void DisconnectAll();
    void Terminate();

private:
    struct Signals;

    std::int32_t m_sessionId = -1;
    bool m_transmission = false;
    std::shared_ptr<VoiceSenderSessionFormatChannelManager> m_channelManager;
    std::shared_ptr<ListenerSlot> m_pendingListener;
    const std::unique_ptr<Signals> m_signals;
};

}  // namespace klmultimedia
