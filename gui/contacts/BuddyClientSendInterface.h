#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/boxes/KLSingleton.h"
#include "gui/mainwindow/InterfaceError.h"

class InstantSupportInformation;

// The interface's door to the contact-list requests. Main thread; the
// completions run on the thread that delivers the contact-list answers, each
// exactly once, unless the request was not sent.
//
// The instant-support requests belong to the support edition and are
// defined with it (gui/edition/instantsupport/).
class BuddyClientSendInterface : public KLSingleton<BuddyClientSendInterface>
{
public:
    static constexpr const char* kInstantSupportErrorDomain =
        "com.kolmarinth.buddyclientsendinterfaceError";
    static constexpr int kQueryFailed = 1;
    static constexpr int kCreateFailed = 2;

    using CreateFinished = std::function<void(std::uint32_t sessionNumber,
                                              const std::optional<klgui::InterfaceError>&)>;
    using QueryFinished = std::function<void(const InstantSupportInformation& info,
                                             const std::optional<klgui::InterfaceError>&)>;

    // A new session in the group; called with the new number, or with 0 and
    // an error of code 2.
    void RequestCreateInstantSupportForGroupWithId(std::uint32_t groupId, bool assignToMe,
                                                   CreateFinished didFinish);
    // The answer arrives as the contact list's instant-support event.
    void RequestQueryInstantSupport(std::uint32_t number);
    // Called with the session's record, or an empty one and an error of
    // code 1.
    void RequestQueryInstantSupport(std::uint32_t number, QueryFinished queryCallback);
    void RequestModifyInstantSupportWithInstantSupportIdString(const std::wstring& sessionCode,
                                                               const std::wstring& customerName,
                                                               const std::wstring& description);
    // Sends the fields that are not empty (the description's line feeds as
    // CR LF); nothing for number 0 or when every field is empty.
    void RequestModifyInstantSupportForInstantSupportId(std::uint32_t number,
                                                        const std::wstring& customerName,
                                                        const std::wstring& customerEmail,
                                                        const std::wstring& description);
    void RequestAssignInstantSupportForSupportId(std::uint32_t number, std::uint32_t accountId);
    void RequestCloseOfInstantSupportSessionForInstantSupportId(std::uint32_t number);
};
