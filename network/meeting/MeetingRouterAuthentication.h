#pragma once

#include <cstdint>
#include <string>

#include "network/securenetwork/meeting/MeetingAuthenticationCommands.h"
#include "network/sessions/registry/KLSessionInformationMember.h"

namespace klhelper
{
class BCommand;
}

namespace klnetwork
{

// Answers the meeting router's password challenge (meeting-authentication
// command 4) with the proof (command 5): the meeting password stretched
// three times with PBKDF2-HMAC-SHA1, salted with the meeting's salt value,
// this machine's ID and the challenge, so that the proof is good for this
// machine and this challenge only. The first challenge is answered from the
// password the meeting was joined with; a later one means the proof was
// wrong, and the user is asked again (IPC command 19 to the interface).
// The user's cancel ends the session with reason 17.
//
// Threads: the I/O worker (received commands and the IPC handler); no lock.
class MeetingRouterAuthentication : public KLSessionInformationMember
{
public:
    static constexpr std::uint8_t kClassMeetingAuthentication = meetingauth::kClass;
    static constexpr std::uint8_t kTypeChallenge = meetingauth::challenge::kType;
    static constexpr std::uint8_t kTypeProof = meetingauth::proof::kType;
    static constexpr std::uint8_t kIpcTypePassword = 19;
    // The interface's password request: the failed attempts so far, beyond
    // the first; its answer: the password the user typed.
    static constexpr std::uint8_t kParamFailedAttempts = 1;
    static constexpr std::uint8_t kParamPassword = 2;
    static constexpr int kReasonAuthenticationFailed = 17;
    static constexpr std::uint32_t kProofLength = 32;

    using KLSessionInformationMember::KLSessionInformationMember;

    void Received_RouterAuthentication(const klhelper::BCommand& command);
    void SendRouterAuthentication(const std::wstring& password);
    // IPC command 19 of a local process: parameter 2 the typed password.
    void Received_PasswordFromInterface(const klhelper::BCommand& command);
    // The number of challenges received so far.
    std::int32_t GetAttempts() const { return m_attempts; }

private:
    void Abort();

    std::int32_t m_attempts = 0;
    std::uint32_t m_challenge = 0;
};

}  // namespace klnetwork
