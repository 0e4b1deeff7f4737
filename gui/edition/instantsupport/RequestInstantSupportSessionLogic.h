#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <boost/signals2/connection.hpp>

#include "core/identity/SessionIdentifier.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"

namespace klhelper
{
struct InstantSupportData;
}

namespace klgui
{

// Obtains an instant-support session for the customised module through the
// contact-list server: finds the configured group (creating it when it is
// missing), reuses the last session while it is open and not expired, and
// otherwise creates a new one. The result callback runs once per run: with
// the session's identifier and record, or with number 0 and an empty record
// when a step failed, its request could not be sent, or its answer was given
// up after the contact list's response time-out.
//
// Threads: Step0_QueryGroupInfo on the main thread; every later step, and
// the result callback, on the thread that delivers the contact-list answers.
// One step runs at a time, since each sends the next request only when its
// own work is done. Every pending answer keeps the logic alive; the callback
// may release the last outside reference.
class RequestInstantSupportSessionLogic
    : public std::enable_shared_from_this<RequestInstantSupportSessionLogic>
{
public:
    using ResultCallback = std::function<void(const klhelper::SupportSessionIdentifier&,
                                              const klhelper::InstantSupportData&)>;

    // Session states of the server's record.
    static constexpr std::uint8_t kStateOpen = 1;
    static constexpr std::uint8_t kStateClosed = 2;

    RequestInstantSupportSessionLogic(std::wstring groupName, std::int32_t lastSessionNumber,
                                      ResultCallback callback);
    ~RequestInstantSupportSessionLogic();
    RequestInstantSupportSessionLogic(const RequestInstantSupportSessionLogic&) = delete;
    RequestInstantSupportSessionLogic& operator=(const RequestInstantSupportSessionLogic&) = delete;

    // Starts the run; call once, on an object owned by a shared pointer.
    void Step0_QueryGroupInfo();

private:
    void Step1_ReceivedGroupInfoForGroupName(const klbuddytypes::BuddyResponse& response,
                                             const klbuddytypes::GroupInfoForGroupName& info,
                                             bool keyAvailable);
    void Step2_AddGroupReceived(CBuddyClientReceive::eCmd event, const BuddyEventPayload& payload);
    void Step3_QueryOrCreateInstantSupport();
    void Step4_QueryInstantSupportReceived(const klbuddytypes::BuddyResponse& response,
                                           const klhelper::InstantSupportData& data);
    void Step5_CreatedInstantSupportSessionReceived(const klbuddytypes::BuddyResponse& response,
                                                    std::uint32_t number);
    // Sends the create request for the group; false when it was not sent.
    bool CreateSession();
    // What runs when the answer of a step's request is given up.
    std::function<void()> DroppedAnswer(const wchar_t* step);

    void FinishSuccess(const klhelper::SupportSessionIdentifier& identifier,
                       const klhelper::InstantSupportData& data);
    void FinishFailure(const std::wstring& text);
    void Finish(const klhelper::SupportSessionIdentifier& identifier,
                const klhelper::InstantSupportData& data);

    const std::wstring m_groupName;
    std::int32_t m_lastSessionNumber;
    ResultCallback m_resultCallback;
    std::uint32_t m_groupId = 0;
    boost::signals2::connection m_addGroupConnection;
    std::mutex m_finishMutex;  // the callback is taken once
};

}  // namespace klgui
