#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "gui/contacts/pictures/AccountPictureTypes.h"
#include "gui/contacts/tree/BuddyTypes.h"

namespace klasiolib
{
class HttpMultipartFormData;
}

namespace klhelper
{
class BCommand;
class CRCmdAck;
}  // namespace klhelper

namespace klgui
{

class CBListRoot;
class GuiTimer;
class GuiTimerSource;

// One upload of the user's picture: its job ID, the account it was made
// for, the picture, the caller's result callback, the processing timer, and
// once the service processed it, the new address and the acknowledgement of
// the service's message through which the confirmation goes back.
//
// Threads: the uploader hands a request from one stage to the next, so each
// stage uses it on one thread at a time; the callback and the timer are
// guarded by a mutex of their own, since a time-out and another outcome may
// meet.
class AccountPictureUploadRequest
{
public:
    // The login token's service name.
    static constexpr const char* kServiceName = "KlAvatarService";
    // The confirmation to the service: command type and class, and its
    // parameters (command ID 255, job ID, success byte).
    static constexpr std::uint8_t kConfirmationType = 2;
    static constexpr std::uint8_t kCommandClass = 30;
    static constexpr std::uint8_t kParamConfirmationJobID = 2;
    static constexpr std::uint8_t kParamConfirmationSuccess = 1;

    AccountPictureUploadRequest(const klbuddytypes::tAccountProperties& account,
                                klhelper::ByteArrayTuple data, std::string mimeType,
                                PictureUploadCallback callback);
    ~AccountPictureUploadRequest();
    AccountPictureUploadRequest(const AccountPictureUploadRequest&) = delete;
    AccountPictureUploadRequest& operator=(const AccountPictureUploadRequest&) = delete;

    // Lowercase hexadecimal with hyphens, no braces; made at construction.
    const std::string& GetJobID() const { return m_jobID; }
    const klbuddytypes::tAccountProperties& GetAccount() const { return m_account; }

    // Adds the six fields of the upload to `body`: the signed login token
    // (Base64), the job ID, the system's and the program's versions and the
    // picture. False, with nothing added, when the login token is not valid
    // (no account, session, client ID or key).
    bool CreateUploadData(klasiolib::HttpMultipartFormData& body) const;

    // Whether the service accepted the upload: a JSON object whose "s" is 1.
    // Logs the reason of a refusal.
    static bool ParseAnswer(const std::string& body);

    // Keeps the new address and the acknowledgement, and sends the address to
    // the master when `root`'s signed-in account and session are still the
    // request's: the number of the change request, 0 when nothing was sent
    // (no root, another sign-in, nothing changed). Main thread.
    std::uint32_t UpdatePictureURLOnMaster(const std::shared_ptr<CBListRoot>& root,
                                           const std::string& address,
                                           std::shared_ptr<klhelper::CRCmdAck> acknowledgement);

    // Gives 0 or 6 to the caller (unless it had its result) and, when the
    // request holds the service's acknowledgement, completes it with the
    // confirmation command.
    void SendConfirmation(bool success);

    // The confirmation command for a job (type 2, class 30; parameters 255 a
    // new command ID, 2 the job ID, 1 one byte 1 or 0).
    static klhelper::BCommand ConfirmationCommand(const std::string& jobID, bool success);

    // Calls the callback with `result` the first time; later calls do
    // nothing.
    void GiveResult(PictureErrorCode result);

    // Starts the processing timer, unless the request was finished already
    // (its result may overtake the upload's answer).
    void StartProcessingTimer(GuiTimerSource& timers, std::chrono::milliseconds delay,
                              std::function<void()> function);
    // Cancels and drops the timer for good; its function never runs
    // afterwards, and no later timer starts.
    void CancelProcessingTimer();

private:
    const std::string m_jobID;
    const klbuddytypes::tAccountProperties m_account;
    const klhelper::ByteArrayTuple m_data;
    const std::string m_mimeType;

    std::string m_newAddress;
    std::shared_ptr<klhelper::CRCmdAck> m_acknowledgement;

    std::mutex m_mutex;  // m_callback, m_timer, m_timerCancelled
    PictureUploadCallback m_callback;
    std::unique_ptr<GuiTimer> m_timer;
    bool m_timerCancelled = false;
};

}  // namespace klgui
