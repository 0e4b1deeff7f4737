// The waiting room an outgoing login shows while the partner has not
// accepted yet.
#include "gui/client/login/CLoginClient.h"

#include <mutex>

#include "gui/client/login/CLoginClientState.h"

namespace klgui
{
namespace
{
// A partner that accepts within this time never shows the waiting room.
constexpr std::chrono::milliseconds kWaitingRoomDelay{2000};
}  // namespace

void CLoginClient::SetWaitingRoomTimers(std::shared_ptr<GuiTimerSource> timers)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->timers = std::move(timers);
}

void CLoginClient::CancelWaitingRoomTimer()
{
    std::unique_ptr<GuiTimer> timer;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        timer = std::move(m_state->waitingRoomTimer);
    }
    if (timer)
    {
        timer->Cancel();
    }
}

std::shared_ptr<CInstantSupportInfoWindow> CLoginClient::GetWaitingRoom() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->waitingRoom;
}

void CLoginClient::StartWaitingRoomTimer(const std::wstring& text)
{
    std::shared_ptr<GuiTimerSource> timers;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->waitingRoomEnded || m_state->waitingRoomTimer)
        {
            return;
        }
        timers = m_state->timers;
    }
    if (!timers)
    {
        timers = GuiTimerSource::IOService();
    }
    const std::weak_ptr<CLogin> weak = weak_from_this();
    std::unique_ptr<GuiTimer> timer =
        timers->Start(kWaitingRoomDelay,
                      [weak, text]
                      {
                          if (const auto self = std::static_pointer_cast<CLoginClient>(weak.lock()))
                          {
                              self->ShowWaitingRoom(text);
                          }
                      });
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (!m_state->waitingRoomEnded)
    {
        m_state->waitingRoomTimer = std::move(timer);
    }
}

void CLoginClient::ShowWaitingRoom(const std::wstring& text)
{
    // Bit 1 of the flags asks for the standard message.
    const bool useStandardText = (GetConnectParam()->outgoing.instantSupportFlags &
                                  klshared::InstantSupportWithoutLogin) != 0;
    std::shared_ptr<CInstantSupportInfoWindow> window =
        CInstantSupportInfoWindow::CreateInstalled(text, useStandardText);
    if (!window)
    {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->waitingRoomEnded || m_state->waitingRoom)
        {
            // The login ended meanwhile: the window closes as it goes.
            return;
        }
        m_state->waitingRoom = window;
    }
    window->Show(0);
}

void CLoginClient::EndWaitingRoom()
{
    std::unique_ptr<GuiTimer> timer;
    std::shared_ptr<CInstantSupportInfoWindow> window;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->waitingRoomEnded = true;
        timer = std::move(m_state->waitingRoomTimer);
        window = std::move(m_state->waitingRoom);
    }
    if (timer)
    {
        timer->Cancel();
    }
    if (window)
    {
        window->SetState(IsHandedOver());
    }
    // Releasing the last owner closes the window.
}

}  // namespace klgui
