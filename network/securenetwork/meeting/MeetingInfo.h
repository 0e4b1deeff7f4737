#pragma once

#include <cstdint>

namespace klhelper
{
class BCommand;
}

namespace klnetwork
{

class KLSessionInformation;

// The session member that reports a meeting's status and conference
// information to the interface (commands of class 2, types 18 and 21, to
// interface target 2).
//
// Threads: the I/O worker, with the session.
class MeetingInfo
{
public:
    // Meeting status values.
    enum Status : std::uint32_t
    {
        StatusLoginFailed = 0,
        StatusFirstInfo = 3,
        StatusFirstInfoTarget4 = 4,
        StatusLoginComplete = 5,
        StatusInfoFalse = 6,
        StatusOrganizerAlreadyInMeeting = 7,
        StatusAccessRefused = 8,
        StatusInfoTrue = 9
    };

    explicit MeetingInfo(KLSessionInformation& session);

    // Type 3: the meeting data (parameter 100) and the status it implies.
    void Received_MeetingInfo(const klhelper::BCommand& command);
    // Type 7: conference information for the interface (type 21).
    void Received_ConferenceInfo(const klhelper::BCommand& command);
    void SendStatusToGUI(std::uint32_t status);

    // Index 0, 1, 2, 3 give 0, 2, 3, 1; larger indexes 4 (mode 1).
    static std::uint32_t EncodeConferenceCallType(std::uint32_t index);

private:
    KLSessionInformation& m_session;
    bool m_seen = false;
};

}  // namespace klnetwork
