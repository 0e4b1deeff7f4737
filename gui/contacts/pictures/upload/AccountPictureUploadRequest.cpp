#include "gui/contacts/pictures/upload/AccountPictureUploadRequest.h"

#include <exception>
#include <utility>

#include <json/json.h>

#include <boost/asio/buffer.hpp>

#include "core/identity/Guid.h"
#include "core/identity/ProductVersion.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/text/Base64.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "crypto/account/LoginToken.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "transport/http/HttpMultipartFormData.h"
#include "transport/router/CRCmdAck.h"

namespace klgui
{

// File-local names carry the upload in their names: the folder's files
// share unity batches.
namespace
{

constexpr const char* kUploadDefaultMimeType = "image/jpeg";
// The answer's members: accepted (1), error code, message.
constexpr const char* kUploadAnswerState = "s";
constexpr const char* kUploadAnswerError = "e";
constexpr const char* kUploadAnswerMessage = "m";
// An answer is a small object; deeper nesting is no answer.
constexpr int kUploadAnswerNestingLimit = 16;
// The acknowledgement's result for a reply the receiver handled.
constexpr std::uint32_t kUploadAcknowledgeHandled = 1;

std::string UploadBase64(const klhelper::ByteArray& bytes)
{
    return klhelper::Base64Encode(bytes.GetData(), bytes.GetLength());
}

int UploadAnswerInteger(const Json::Value& root, const char* name, int missing)
{
    if (!root.isObject() || !root.isMember(name) || !root[name].isInt())
    {
        return missing;
    }
    return root[name].asInt();
}

std::string UploadAnswerText(const Json::Value& root, const char* name)
{
    if (!root.isObject() || !root.isMember(name) || !root[name].isString())
    {
        return std::string();
    }
    return root[name].asString();
}

}  // namespace

AccountPictureUploadRequest::AccountPictureUploadRequest(
    const klbuddytypes::tAccountProperties& account, klhelper::ByteArrayTuple data,
    std::string mimeType, PictureUploadCallback callback)
    : m_jobID(klhelper::CreateGuidStringUtf8(klhelper::GuidFormatDashes)),
      m_account(account),
      m_data(std::move(data)),
      m_mimeType(std::move(mimeType)),
      m_callback(std::move(callback))
{
}

AccountPictureUploadRequest::~AccountPictureUploadRequest() = default;

bool AccountPictureUploadRequest::CreateUploadData(klasiolib::HttpMultipartFormData& body) const
{
    const auto settings = klshared::GetUserSettings();
    const std::uint32_t clientID =
        settings ? static_cast<std::uint32_t>(settings->GetInt(L"ClientIdOfSession")) : 0;
    std::unique_ptr<klencrypt::LoginToken> token;
    try
    {
        token = std::make_unique<klencrypt::LoginToken>(
            m_account.accountID, clientID, m_account.sessionID, kServiceName,
            klhelper::ByteArray(m_account.loginProof, false));
    }
    catch (const std::exception& failure)
    {
        // The token's text is no secret, the key is never part of it.
        klhelper::LogException(
            klhelper::LogFormat(L"AccountPictureUploadRequest::CreateUploadData"), failure);
        return false;
    }
    if (!token->IsValid())
    {
        return false;
    }
    const std::string& mimeType =
        m_mimeType.empty() ? std::string(kUploadDefaultMimeType) : m_mimeType;
    const bool added =
        body.AddPart("tokenDataAsBase64", UploadBase64(token->GetSerializedToken())) &&
        body.AddPart("tokenSignatureAsBase64", UploadBase64(token->GetSignature())) &&
        body.AddPart("uploadJobId", m_jobID) &&
        body.AddPart("UploadSource", klhelper::WStringToUtf8(klhelper::GetOSVersionString())) &&
        body.AddPart("UploaderVersion", klhelper::WStringToUtf8(klhelper::GetVersionString())) &&
        body.AddPart("avatarImageFile", boost::asio::buffer(m_data.Data(), m_data.Length()),
                     "avatarImageFile", mimeType);
    return added;
}

bool AccountPictureUploadRequest::ParseAnswer(const std::string& body)
{
    if (body.empty())
    {
        klhelper::Log(L"AccountPictureUploadRequest::ParseAnswer: answer empty",
                      klhelper::LogLevelError);
        return false;
    }
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = kUploadAnswerNestingLimit;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    bool parsed = false;
    try
    {
        parsed = reader->parse(body.data(), body.data() + body.size(), &root, &errors);
    }
    catch (const Json::Exception&)
    {
        parsed = false;
    }
    if (!parsed)
    {
        klhelper::Log(klhelper::LogFormat(
                          L"AccountPictureUploadRequest::ParseAnswer: bad json received %1%") %
                          body,
                      klhelper::LogLevelError);
        return false;
    }
    const int state = UploadAnswerInteger(root, kUploadAnswerState, -1);
    if (state == 1)
    {
        klhelper::Log(
            L"AccountPictureUploadRequest::ParseAnswer: upload successful. Account picture changed",
            klhelper::LogLevelInfo);
        return true;
    }
    klhelper::Log(klhelper::LogFormat(
                      L"AccountPictureUploadRequest::ParseAnswer: upload failed with %1% (%2%)") %
                      UploadAnswerText(root, kUploadAnswerMessage) %
                      UploadAnswerInteger(root, kUploadAnswerError, 0),
                  klhelper::LogLevelError);
    return false;
}

std::uint32_t AccountPictureUploadRequest::UpdatePictureURLOnMaster(
    const std::shared_ptr<CBListRoot>& root, const std::string& address,
    std::shared_ptr<klhelper::CRCmdAck> acknowledgement)
{
    m_newAddress = address;
    m_acknowledgement = std::move(acknowledgement);
    if (!root)
    {
        return 0;
    }
    klbuddytypes::tAccountProperties current = root->GetAccountProperties();
    if (current.accountID != m_account.accountID || current.sessionID != m_account.sessionID)
    {
        klhelper::Log(klhelper::LogFormat(L"AccountPictureUploadRequest::UpdatePictureURLOnMaster: "
                                          L"Request: %1% interrupted. Logged-in account has "
                                          L"changed. %2% -> %3%, session %4% -> %5%") %
                          m_jobID % m_account.accountID % current.accountID % m_account.sessionID %
                          current.sessionID,
                      klhelper::LogLevelWarning);
        return 0;
    }
    klhelper::Log(klhelper::LogFormat(L"AccountPictureUploadRequest::UpdatePictureURLOnMaster: "
                                      L"Request: %1%, Account: %2%, new URL %3%") %
                      m_jobID % current.accountID % address,
                  klhelper::LogLevelInfo);
    current.pictureBaseURL = address;
    return root->SetAccountProperties(current, true);
}

klhelper::BCommand AccountPictureUploadRequest::ConfirmationCommand(const std::string& jobID,
                                                                    bool success)
{
    klhelper::BCommand command(kConfirmationType, kCommandClass, nullptr);
    klhelper::AddParamUInt32(command, klhelper::BCommand::kParamCommandId,
                             klhelper::BCommand::NewCommandID());
    command.AddParam(kParamConfirmationJobID, jobID);
    klhelper::AddParamUInt8(command, kParamConfirmationSuccess, success ? 1 : 0);
    return command;
}

void AccountPictureUploadRequest::SendConfirmation(bool success)
{
    if (success)
    {
        klhelper::Log(
            klhelper::LogFormat(
                L"AccountPictureUploadRequest::SendConfirmation: Request: %1% successful") %
                m_jobID,
            klhelper::LogLevelInfo);
        GiveResult(PictureErrorCode::Success);
    }
    else
    {
        klhelper::Log(klhelper::LogFormat(
                          L"AccountPictureUploadRequest::SendConfirmation: Request: %1% %2%") %
                          m_jobID % "failed",
                      klhelper::LogLevelInfo);
        GiveResult(PictureErrorCode::Failure);
    }
    const klhelper::BCommand confirmation = ConfirmationCommand(m_jobID, success);
    const std::shared_ptr<klhelper::CRCmdAck> acknowledgement = std::move(m_acknowledgement);
    if (!acknowledgement)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"AccountPictureUploadRequest::SendConfirmation: Sending "
                                      L"result to upload service: %1% %2%") %
                      m_jobID % (success ? "success" : "failed"),
                  klhelper::LogLevelVerbose);
    acknowledgement->Complete(confirmation.Serialize(), kUploadAcknowledgeHandled);
}

void AccountPictureUploadRequest::GiveResult(PictureErrorCode result)
{
    PictureUploadCallback callback;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        callback = std::move(m_callback);
        m_callback = nullptr;
    }
    if (callback)
    {
        callback(result);
    }
}

void AccountPictureUploadRequest::StartProcessingTimer(GuiTimerSource& timers,
                                                       std::chrono::milliseconds delay,
                                                       std::function<void()> function)
{
    // Started under the lock, so that a cancellation either finds the timer
    // or keeps it from starting.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_timerCancelled)
    {
        m_timer = timers.Start(delay, std::move(function));
    }
}

void AccountPictureUploadRequest::CancelProcessingTimer()
{
    std::unique_ptr<GuiTimer> timer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_timerCancelled = true;
        timer = std::move(m_timer);
    }
    if (timer)
    {
        timer->Cancel();
    }
}

}  // namespace klgui
