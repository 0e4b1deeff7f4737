// The contact-list server's final answer to a sign-in, as the account takes
// it: the input is one command record, delivered as the answer that ends a
// password login (the answer to its start, so no SRP proof is needed). The
// account reads the account's ID, name, flags, validation reminder and its
// wrapped account key, and hands the session to the contact-list root.
// Whatever the answer says, the caller hears exactly one outcome, the
// account is signed in exactly when that outcome is a result, and then it
// names the answer's account.
#include <cstdint>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "gui/contacts/account/AccountBackend.h"
#include "gui/contacts/account/AccountCommandHandler.h"
#include "gui/contacts/account/LoginKey.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "tests/support/UserSettingsFixtures.h"
#include "tests/support/gui/ScriptedAccountSender.h"

namespace fuzzaccountloginresponse
{

// The client online as a machine; the settings stay in memory.
std::shared_ptr<kltest::TestUserSettings> InstallSettingsOnce()
{
    static const std::shared_ptr<kltest::TestUserSettings> settings = []
    {
        auto made = std::make_shared<kltest::TestUserSettings>();
        made->SetProperty(L"ClientIdOfSession", klhelper::PropertyValue(1000001), false,
                          klhelper::ChangedByLogic);
        made->SetProperty(L"Is_Logged_In", klhelper::PropertyValue(true), false,
                          klhelper::ChangedByLogic);
        klshared::SetUserSettings(made);
        return made;
    }();
    return settings;
}

}  // namespace fuzzaccountloginresponse

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using klfuzz::Require;
    namespace Detail = klguibackend::Detail;
    klfuzz::SilenceLoggingOnce();
    const auto settings = fuzzaccountloginresponse::InstallSettingsOnce();

    auto sender = std::make_shared<kltest::ScriptedAccountSender>();
    const auto root = klgui::CBListRoot::Create(nullptr);
    Detail::Account::Parts parts;
    parts.callbackDispatcher = sender->GetDispatcher();
    parts.workDispatcher = sender->GetDispatcher();
    parts.legacyBuddyList = root;
    parts.sender = sender;
    parts.settings = settings;
    parts.makeCommandHandler = [](const std::shared_ptr<klclientbase::IDispatcher>& dispatcher)
    { return std::make_shared<Detail::AccountCommandHandler>(dispatcher); };
    parts.upgradesAccounts = [] { return true; };
    parts.announceSignIn = [] {};
    const auto account = Detail::Account::Create(std::move(parts));

    auto key = std::make_shared<Detail::LoginKey>(true);
    key->SetAccountName(L"fuzz@example.org");
    key->SetPasswordInternal(L"fuzz-password");
    key->SetTwoFactorPrompt([](klguibackend::Account::TwoFactorCompletion completion)
                            { completion(0, true); });
    int results = 0;
    int errors = 0;
    auto callback = std::make_shared<klguibackend::ResultAndErrorCallback<
        std::shared_ptr<klguibackend::Account::LoginResult>>>();
    callback->onResult = [&results](const std::shared_ptr<klguibackend::Account::LoginResult>&)
    { ++results; };
    callback->onError = [&errors](const klguibackend::ErrorCode&) { ++errors; };
    account->Login(key, callback);
    sender->RunPosted();

    std::int32_t accountId = 0;
    klfuzz::ForEachCommandRecord(data, size, 1,
                                 [&](klhelper::BCommand& answer)
                                 {
                                     const auto requests = sender->Requests();
                                     if (!requests.empty())
                                     {
                                         answer.AddParamUInt(1, requests.back().requestId);
                                     }
                                     klhelper::AddParamUInt8(
                                         answer, klhelper::BCommand::kParamCommandClass, 3);
                                     accountId = answer.GetParamInt(6).second;
                                     sender->Deliver(answer);
                                     sender->RunPosted();
                                 });
    // Past every deadline: the run has ended one way or the other.
    sender->Advance(klguibackend::Detail::CommandResponseHandler::kLoginTimeout);
    sender->RunPosted();
    Require(results + errors == 1);
    Require(account->IsLoggedIn() == (results == 1));
    Require(!account->IsLoggedIn() || account->GetAccountId() == accountId);
    Require(!account->IsLoggedIn() ||
            root->GetAccountID() == static_cast<std::uint32_t>(accountId));
    account->Shutdown();
    sender->GetHandler()->Clear();
    return 0;
}
