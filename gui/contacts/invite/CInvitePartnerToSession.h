#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/identity/SessionIdentifier.h"
#include "core/wire/BCommand.h"
#include "gui/contacts/invite/InvitationServices.h"
#include "session/connect/NearbyAccess.h"
#include "session/connect/NearbyAccessCommands.h"

namespace klshared
{
class CKLMessageBoxHandler;
}

namespace klgui
{

class GuiTimer;
struct PocketmeetTextTable;

// Participant requests between contacts: one side asks a contact into a
// meeting, a video chat or a remote-control session and waits for the
// answer on a timer; the other side checks its access rules, asks its user
// in a message box that declines by itself after its time-out, and answers.
// Requests leave as the service's data for a partner (the contact-list
// server carries them) or, for a partner reachable nearby, through the
// secure channel; answers travel back as messages to the client.
//
// One process-wide instance (SetInstance) serves the contact-list
// receiver; tests make their own, one per interface.
//
// Threads: requests and answers arrive on the main thread (the receiver's);
// time-outs fire on the timer source's thread. The pending map has its own
// mutex, which is never held while a box, a notice, a send or a service
// runs. Box answers run on the main thread. Destroying the object cancels
// every timer; a box still open afterwards answers nothing.
class CInvitePartnerToSession : public std::enable_shared_from_this<CInvitePartnerToSession>
{
public:
    // The contact-list command types and the message kind of an answer.
    static constexpr std::uint8_t kParticipantRequestType = 72;
    static constexpr std::uint8_t kAnswerType = 73;
    static constexpr std::uint32_t kAnswerMessageKind = 16;
    // The service's data for a partner (class 1) and the nearby request
    // (class 34).
    static constexpr std::uint8_t kDataForPartnerType = 58;
    static constexpr std::uint8_t kNearbyRequestType = klshared::nearbyaccess::request::kType;
    static constexpr std::uint8_t kNearbyResponseType =
        klshared::nearbyaccess::request::kResponseType;
    static constexpr std::uint8_t kNearbyClass = klshared::nearbyaccess::request::kClass;

    // Request kinds (parameter 18).
    enum Kind : std::uint32_t
    {
        KindWithdrawal = 1,
        KindMeeting = 2,
        KindJoinRunningVideoChat = 4,
        KindVideoChat = 5,
    };
    // Answer codes (parameter 2 of the answer).
    enum Answer : std::uint32_t
    {
        AnswerAccepted = 1,
        AnswerRejected = 2,
        AnswerServerRejected = 3,
        AnswerNotAllowed = 4,
        AnswerIncompatible = 5,
        AnswerBusy = 6,
        AnswerWillInvite = 7,
        AnswerServerRejectedToo = 8,
    };
    // Meeting capability flags this client sends, and the bit a request
    // must carry to be compatible.
    static constexpr std::uint32_t kMeetingCapabilities = 25;
    static constexpr std::uint32_t kCompatibleCapability = 0x10;
    // The asking side waits this much longer than the partner's box.
    static constexpr std::uint32_t kRequestGraceSeconds = 8;
    // The box category of invitations (closed by a withdrawal).
    static constexpr int kBoxCategory = 3;
    // The first button's type of the join box and the second's.
    static constexpr int kJoinButtonType = 34;
    static constexpr int kCancelButtonType = 2;
    static constexpr int kOkButtonType = 1;
    static constexpr int kVideoChatSound = 12;

    // One invited partner, kept with its pending request.
    struct InvitedPartnerData
    {
        InvitedPartnerData() = default;
        InvitedPartnerData(const InvitedPartnerData&) = delete;
        InvitedPartnerData& operator=(const InvitedPartnerData&) = delete;
        virtual ~InvitedPartnerData() = default;

        std::uint32_t partnerID = 0;
        std::wstring partnerName;
        // Only that account shows the request (0: any).
        std::uint32_t receiverAccountID = 0;
        bool videoChat = false;
        klhelper::SupportSessionIdentifier supportSession;
        std::function<void()> completion;
        bool group = false;
        std::uint32_t groupKey = 0;
        klshared::NearbyAccess nearbyAccess;

        // The name, or the partner ID in decimal when it has none.
        std::wstring DisplayName() const;
    };

    struct PocketmeetRequestMapEntry
    {
        bool notify = true;
        std::unique_ptr<GuiTimer> timer;
        std::uint32_t requestNumber = 0;
        std::shared_ptr<InvitedPartnerData> data;
    };

    // A received request while its box asks the user; the box's buttons
    // hold it.
    class PocketmeetParticipantRequest
        : public std::enable_shared_from_this<PocketmeetParticipantRequest>
    {
    public:
        PocketmeetParticipantRequest(std::weak_ptr<CInvitePartnerToSession> owner,
                                     const klhelper::BCommand& request, bool inviteFlag);

        // Button 0 accepts, any other declines (also the box's time-out).
        void MessageBoxCallback(int button);

        std::uint32_t requestNumber = 0;
        std::uint32_t kind = 0;
        klhelper::MeetingIdentifier meeting;
        std::uint32_t remoteControlPartnerID = 0;
        std::uint32_t requesterID = 0;
        std::wstring text9;
        std::wstring meetingPassword;
        std::uint32_t number10 = 0;
        std::wstring text11;
        // A new GUID in braces, the proof of an acceptance.
        std::wstring answerToken;
        bool inviteFlag = false;

    private:
        std::weak_ptr<CInvitePartnerToSession> m_owner;
    };

    explicit CInvitePartnerToSession(InvitationServices services);
    ~CInvitePartnerToSession();
    CInvitePartnerToSession(const CInvitePartnerToSession&) = delete;
    CInvitePartnerToSession& operator=(const CInvitePartnerToSession&) = delete;

    // The process-wide instance the receiver feeds; none until set.
    static std::shared_ptr<CInvitePartnerToSession> GetInstance();
    static void SetInstance(std::shared_ptr<CInvitePartnerToSession> instance);

    // --- The asking side.
    std::uint32_t GetLastRequestID() const;
    // Withdraws a request (a pending one stops waiting) and tells the
    // partner; an unknown request number is still withdrawn at the partner.
    void CancelRequest(std::uint32_t requestNumber, std::uint32_t partnerID,
                       const klhelper::SupportSessionIdentifier& supportSession);
    // Completes the request from the signed-in account and sends it.
    void SendInvitation(std::uint32_t requestNumber, klhelper::BCommand request,
                        const std::shared_ptr<InvitedPartnerData>& data);
    void AddPendingRequest(std::uint32_t timeoutSeconds, std::uint32_t requestNumber,
                           const std::shared_ptr<InvitedPartnerData>& data, bool showWait);
    std::size_t PendingRequestCount() const;
    // An answer (type 73) to one of this side's requests.
    void ReceivedPocketmeetAnswer(const klhelper::BCommand& answer);
    // A message to this client of the answer kind: its parameter 34 holds
    // the answer. False for another kind; a malformed answer is logged.
    bool ReceivedAnswerMessage(const klhelper::BCommand& message);
    void HandleNearbyAccessInvitationResponse(int error, const klhelper::BCommand& response);

    // --- The receiving side.
    void ReceivedPocketmeetParticipantRequest(const klhelper::BCommand& request);
    void SendPocketmeetAnswer(std::uint32_t requestNumber, std::uint32_t askingMachineID,
                              std::uint32_t code, const std::wstring& text);

    bool IsVideoChatRunning(bool checkWidget) const;
    void RemovePendingVideoPartner(std::uint32_t partnerID);

    const InvitationServices& GetServices() const { return m_services; }

private:
    // The user's message for a partner's answer (none for an acceptance);
    // a refusal is told only when `tellRejection`.
    static std::wstring AnswerMessage(const klhelper::BCommand& answer, std::uint32_t code,
                                      const InvitedPartnerData& data, bool tellRejection);
    // False (logged) for a join request addressed to another account than
    // the signed-in one.
    bool IsForSignedInAccount(const klhelper::BCommand& request) const;
    // Whether a partner's request to join its remote control may be asked
    // about at all: the access controls allow it and this program can join.
    bool MayJoinRemoteControl(const InvitationSettings& settings) const;
    friend class PocketmeetParticipantRequest;

    InvitationSettings Settings() const;
    void ShowJoinRequestMsgBox(const std::shared_ptr<PocketmeetParticipantRequest>& request,
                               const PocketmeetTextTable& texts, const klhelper::BCommand& command);
    void OnRequestTimeout(std::uint32_t requestNumber);
    void AcceptedByUser(const PocketmeetParticipantRequest& request);
    void Notify(const std::wstring& text, bool outcome);
    void ShowOkBox(const std::wstring& title, const std::wstring& text);
    bool SendToService(klhelper::BCommand& command);

    const InvitationServices m_services;
    mutable std::mutex m_mutex;
    std::map<std::uint32_t, std::shared_ptr<PocketmeetRequestMapEntry>> m_pending;
    std::uint32_t m_lastRequestID = 0;
    const std::unique_ptr<klshared::CKLMessageBoxHandler> m_boxes;
};

// The sending side's entry: invitations into the running meeting or video
// chat.
class CMeetingPocketmeet
{
public:
    struct MeetingPocketmeetData : CInvitePartnerToSession::InvitedPartnerData
    {
        std::uint64_t value = 0;
    };

    struct Invitation
    {
        // 0: the running session's number and password.
        std::uint32_t meetingNumber = 0;
        std::wstring meetingPassword;
        std::uint32_t partnerID = 0;
        std::wstring partnerName;
        std::uint64_t value = 0;
        bool videoChat = false;
        klhelper::SupportSessionIdentifier supportSession;
        std::uint32_t receiverAccountID = 0;
        std::function<void()> completion;
        bool group = false;
        std::uint32_t groupKey = 0;
        bool counterInvitation = false;
        klshared::NearbyAccess nearbyAccess;
    };

    // Through the process-wide invitations; 0 without them.
    static std::uint32_t InvitePartner(const Invitation& invitation);
    // Answers the request number.
    static std::uint32_t InvitePartner(CInvitePartnerToSession& invitations,
                                       const Invitation& invitation);
    static std::uint32_t SendParticipantRequest(
        CInvitePartnerToSession& invitations,
        const std::shared_ptr<CInvitePartnerToSession::InvitedPartnerData>& data,
        std::uint32_t meetingNumber, const std::wstring& password, const std::wstring& text,
        bool counterInvitation);
};

}  // namespace klgui
