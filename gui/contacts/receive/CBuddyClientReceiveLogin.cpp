// The account's login answer: the account properties it carries and the
// complete contact list.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "app/dispatch/MainThreadCall.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "crypto/errors/CryptoExceptions.h"
#include "gui/contacts/BuddyEventPayload.h"
#include "gui/contacts/account/AccountLoginCommands.h"
#include "gui/contacts/account/AccountOptions.h"
#include "gui/contacts/account/UpgradeAccount.h"
#include "gui/contacts/history/IsoBasicTime.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/network/FeatureMasks.h"

namespace klgui
{

namespace
{
namespace login
{

std::optional<std::uint32_t> LoginU32(const klhelper::BCommand& command, std::uint8_t number)
{
    const auto value = command.GetParamUInt(number);
    if (value.first != 4)
    {
        return std::nullopt;
    }
    return value.second;
}

}  // namespace login
}  // namespace

std::optional<boost::posix_time::ptime> CBuddyClientReceive::ReadLoginTime(const std::string& text,
                                                                           std::string& reason)
{
    const boost::posix_time::ptime time = klbuddytypes::ReadIsoBasicTime(text, &reason);
    if (time.is_not_a_date_time())
    {
        return std::nullopt;
    }
    return time;
}

void CBuddyClientReceive::StartAccountUpgrade(bool resume,
                                              const klbuddytypes::tAccountProperties& account,
                                              const std::wstring& password)
{
    const auto root = CBListRoot::GetInstance();
    if (!root)
    {
        return;
    }
    try
    {
        root->SetUpgrade(
            resume ? std::make_shared<UpgradeAccount>(account.accountID, password,
                                                      root->GetEncryption(), account.sessionID,
                                                      account.loginProof)
                   : std::make_shared<UpgradeAccount>(account.accountID, root->GetEncryption(),
                                                      account.sessionID, account.loginProof));
    }
    catch (const klhelper::CEncryptionError& error)
    {
        // A token sign-in has no password to make the key chain from.
        klhelper::Log(L"CBuddyClientReceive: could not create Upgrader: " +
                          klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelError);
    }
}

void CBuddyClientReceive::ReceivedLoginResponse(const klhelper::BCommand& answer,
                                                const std::wstring& password)
{
    const auto mainThread = GetMainThreadCall();
    if (mainThread && !mainThread->IsMainThread())
    {
        const auto copy = std::make_shared<klhelper::BCommand>(answer);
        mainThread->PostAsync([copy, password] { ReceivedLoginResponse(*copy, password); });
        return;
    }
    const auto root = CBListRoot::GetInstance();
    if (!root)
    {
        return;
    }
    DropPendingRequests();

    namespace field = klguibackend::accountlogin;
    klbuddytypes::tAccountProperties account = root->GetAccountProperties();
    if (answer.HasParam(field::kParamAccountName))
    {
        account.loginName = answer.GetParamString(field::kParamAccountName).second;
    }
    account.accountID = login::LoginU32(answer, field::kParamAccountId).value_or(0);
    account.encryptionMode = login::LoginU32(answer, field::kParamAccountFlags).value_or(0);
    account.sessionID = login::LoginU32(answer, field::kParamSessionNumber).value_or(0);
    account.displayName = answer.HasParam(field::kParamDisplayName)
                              ? answer.GetParamString(field::kParamDisplayName).second
                              : account.loginName;
    account.eMail = answer.GetParamString(field::kParamSecondText).second;
    if (!account.options)
    {
        account.options = std::make_shared<klbuddytypes::AccountOptions>();
    }
    account.options->SetOptions(login::LoginU32(answer, field::kParamAccountOptions).value_or(0),
                                false);
    account.blackList = answer.GetParamVectorOfString(field::kParamAccountTexts).second;
    if (answer.HasParam(field::kParamAccountText83))
    {
        account.text83 = answer.GetParamString(field::kParamAccountText83).second;
    }
    if (const auto value = login::LoginU32(answer, field::kParamCompanyRights))
    {
        account.companyRights = *value;
    }
    if (const auto value = login::LoginU32(answer, field::kParamInCompany))
    {
        account.companyID = *value;
    }
    if (const auto value = login::LoginU32(answer, field::kParamAccountValue209))
    {
        account.value209 = *value;
    }
    if (const auto value = login::LoginU32(answer, field::kParamAccountValue210))
    {
        account.value210 = *value;
    }
    if (answer.HasParam(field::kParamAccountTime))
    {
        std::string reason;
        if (const auto time =
                ReadLoginTime(answer.GetParamStringA(field::kParamAccountTime).second, reason))
        {
            account.time211 = *time;
        }
        else
        {
            klhelper::Log(klhelper::LogFormat(L"CBuddyClientReceive::ReceivedLoginResponse(): "
                                              L"from_iso_string: %1%") %
                              klhelper::Utf8ToWString(reason),
                          klhelper::LogLevelError);
        }
    }
    if (answer.HasParam(field::kParamPictureBaseUrl))
    {
        account.pictureBaseURL = answer.GetParamStringA(field::kParamPictureBaseUrl).second;
    }
    root->SetAccountProperties(account);
    RaiseEvent(BC_ACCOUNT_PROPERTY);

    const std::uint32_t features = klclientbase::GetSupportedFeatures(klshared::GetUserSettings());
    if ((features & kAccountUpgradeFeature) != 0)
    {
        if ((account.encryptionMode & 0x2) != 0)
        {
            klhelper::Log(L"CBuddyClientReceive::ReceivedLoginResponse: Start AccountUpgrade",
                          klhelper::LogLevelInfo);
            StartAccountUpgrade(false, account, password);
        }
        else if ((root->GetAccountProperties().encryptionMode & 0x1) == 0)
        {
            klhelper::Log(L"CBuddyClientReceive::ReceivedLoginResponse: Continue AccountUpgrade",
                          klhelper::LogLevelInfo);
            StartAccountUpgrade(true, account, password);
        }
    }

    root->Clear();
    UpdateBuddylist(answer, true, false);
    if (const auto upgrade = root->GetUpgrade())
    {
        upgrade->Start();
    }

    klhelper::Log(klhelper::LogFormat(L"Account Login complete, inCompany = %1%, with rights %2%") %
                      (account.companyID != 0) % account.companyRights,
                  klhelper::LogLevelInfo);
}

}  // namespace klgui
