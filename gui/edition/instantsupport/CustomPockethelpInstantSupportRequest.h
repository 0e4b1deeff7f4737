#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace klhelper
{
struct InstantSupportData;
}

class InstantSupportInformation;

namespace klgui
{
class RequestInstantSupportSessionLogic;
}

// Runs one instant-support request for the support edition's main window
// and hands its result back as an InstantSupportInformation. The logic's
// result refers to this object weakly: the requester keeps it alive until
// its completion has run, and a request released earlier simply drops the
// result.
//
// Threads: the request starts on the main thread; the completion runs on the
// thread that delivers the contact-list answers, once, and may release this
// object.
class CustomPockethelpInstantSupportRequest
    : public std::enable_shared_from_this<CustomPockethelpInstantSupportRequest>
{
public:
    // The session number (0 on failure) and the session's record.
    using Callback =
        std::function<void(std::int32_t sessionNumber, const InstantSupportInformation& info)>;

    static std::shared_ptr<CustomPockethelpInstantSupportRequest> Create();
    ~CustomPockethelpInstantSupportRequest();

    // Reads "CM_PartnerGroupName" and "CPH_LastInstantSupportSessionId" from
    // the user defaults and starts a logic with them.
    void RequestInstantSupportSessionRequestFinished(Callback callback);
    // Calls the completion, when one is set, and clears it in every case.
    void ExecuteCallback(std::int32_t sessionNumber, const klhelper::InstantSupportData& data);

private:
    CustomPockethelpInstantSupportRequest() = default;

    std::shared_ptr<klgui::RequestInstantSupportSessionLogic> m_logic;
    std::mutex m_callbackMutex;
    Callback m_callback;
};
