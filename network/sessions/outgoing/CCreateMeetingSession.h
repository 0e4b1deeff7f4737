#pragma once

#include <cstdint>
#include <memory>

#include "network/master/CMasterConnectorAsio.h"
#include "network/sessions/outgoing/CCreateOutgoingGatewaySession.h"

namespace klencrypt
{
class CryptoKey;
}

namespace klnetwork
{

class CommandHandlerRouting;

// The creator of a meeting session (connection mode 9): it first needs the
// machine's own private key from the secure channel, fills the record's
// meeting data from the connect command, asks the local connection guard
// whether the meeting may be hosted or joined here, asks the master for the
// meeting's router ("ConnectToMeeting") and connects there. A meeting that
// no router mediates goes to the local pseudo router through the same path,
// with kind 2 and without CMD_SESSIONMODE.
//
// Threads: as the base, the I/O worker; the key answer arrives from the
// secure channel.
class CCreateMeetingSession : public CCreateOutgoingGatewaySession
{
public:
    using Response = CMasterConnectorAsio::ConnectToMeetingResponse;

    static constexpr std::uint32_t kStatusPseudoRouter = 1;
    static constexpr std::uint32_t kStatusRouter = 2;

    CCreateMeetingSession(std::shared_ptr<klhelper::BCommand> connectCommand,
                          std::shared_ptr<klhelper::CProcessConnector> connector);

    void Start(const std::shared_ptr<CCreateOutgoingGatewaySession>& self) override;

protected:
    void AddConnectAnswerParameters(klhelper::BCommand& answer) override;

private:
    void KeyAnswer(const std::shared_ptr<CCreateMeetingSession>& self,
                   const std::shared_ptr<klencrypt::CryptoKey>& key);
    // The guard's answer for hosting, joining or a video call; the refusal's
    // result text, empty when admitted.
    std::wstring Admission(bool allCapabilities) const;
    bool IsAllCapabilitiesMode() const;
    void MeetingAnswer(const std::shared_ptr<CCreateMeetingSession>& self, const Response& answer);
    void ConnectResult(CommandHandlerRouting* handler, klasiolib::ConnectResult result);

    Response m_answer;
    std::uint32_t m_meetingStatus = 0;
    std::int32_t m_accountID = 0;
};

}  // namespace klnetwork
