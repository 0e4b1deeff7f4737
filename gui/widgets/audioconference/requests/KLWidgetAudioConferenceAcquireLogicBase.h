#pragma once

#include <atomic>
#include <cstdint>

namespace klhelper
{
class BCommand;
}

namespace klgui
{

// What the two request objects of the audio-conference widget (the
// session number and the dial-in list) share: the flag of the one request
// under way, and the report of a failed request to the partners of every
// incoming session, so that their telephone views can say that the data is
// not available.
//
// Threads: any; the flag changes atomically.
class KLWidgetAudioConferenceAcquireLogicBase
{
public:
    // The request status of the conference command: the dial-in list, the
    // session number was not obtained.
    static constexpr std::uint32_t kStatusTelephoneListFailed = 3;
    static constexpr std::uint32_t kStatusSessionNumberFailed = 4;

    // Lets a new request start.
    void ResetRequest() { m_pending = 0; }
    bool IsRequestPending() const { return m_pending != 0; }
    // Command 48 with parameter 5 = status to every incoming session.
    static void SendStatusCommand(std::uint32_t status);
    // The conference command (type 48, class 4, parameter 245 = 2) with the
    // request status.
    static klhelper::BCommand BuildStatusCommand(std::uint32_t status);

protected:
    // True when this call started the request (the flag went from 0 to 1).
    bool TryStartRequest()
    {
        std::uint32_t expected = 0;
        return m_pending.compare_exchange_strong(expected, 1);
    }

private:
    std::atomic<std::uint32_t> m_pending{0};
};

}  // namespace klgui
