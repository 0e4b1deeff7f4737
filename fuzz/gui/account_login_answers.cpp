// The contact-list server's answers (class 3) to the account's login run.
// The first byte chooses the login: bit 0 a token login instead of a
// password login, bit 1 a two-factor prompt that cancels instead of
// entering a code, bit 7 that the records keep their own request number in
// parameter 1 instead of answering the request the run waits for. Then the
// answers, each delivered in turn. Whatever they say, the run ends exactly
// once, sends nothing after its end, and sends the legacy command (the
// password's digest) only as the second command of a password login.
#include <cstdint>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "gui/contacts/account/AccountLogin.h"
#include "gui/contacts/account/LoginKey.h"
#include "tests/support/UserSettingsFixtures.h"
#include "tests/support/gui/ScriptedAccountSender.h"

namespace fuzzaccountlogin
{

// The machine's ID the run reads; the settings stay in memory (nothing is
// loaded or stored).
void InstallSettingsOnce()
{
    static const bool installed = []
    {
        auto settings = std::make_shared<kltest::TestUserSettings>();
        settings->SetProperty(L"ClientIdOfSession", klhelper::PropertyValue(1000001), false,
                              klhelper::ChangedByLogic);
        klshared::SetUserSettings(settings);
        return true;
    }();
    (void)installed;
}

}  // namespace fuzzaccountlogin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using klfuzz::Require;
    using klguibackend::Detail::AccountLogin;
    klfuzz::SilenceLoggingOnce();
    fuzzaccountlogin::InstallSettingsOnce();
    if (size == 0)
    {
        return 0;
    }
    const bool tokenLogin = (data[0] & 0x01) != 0;
    const bool cancels = (data[0] & 0x02) != 0;
    const bool keepNumber = (data[0] & 0x80) != 0;

    auto sender = std::make_shared<kltest::ScriptedAccountSender>();
    auto key = std::make_shared<klguibackend::Detail::LoginKey>(true);
    key->SetAccountName(L"fuzz@example.org");
    if (tokenLogin)
    {
        key->SetLoginTokenInternal({41, L"token-text", L"token-secret"});
    }
    else
    {
        key->SetPasswordInternal(L"fuzz-password");
        key->SetTwoFactorPrompt([cancels](klguibackend::Account::TwoFactorCompletion completion)
                                { completion(cancels ? 0 : 123456, cancels); });
    }
    int outcomes = 0;
    auto login = std::make_shared<AccountLogin>(sender, sender->GetDispatcher(),
                                                sender->GetDispatcher(), key, 1);
    login->Start([&outcomes](std::uint32_t, const klhelper::ByteArrayTuple&,
                             const std::shared_ptr<klhelper::BCommand>&) { ++outcomes; },
                 [&outcomes](const klguibackend::ErrorCode&) { ++outcomes; });
    login.reset();
    sender->RunPosted();

    std::size_t sentAtEnd = 0;
    klfuzz::ForEachCommandRecord(data + 1, size - 1, 16,
                                 [&](klhelper::BCommand& answer)
                                 {
                                     const auto requests = sender->Requests();
                                     if (!keepNumber && !requests.empty())
                                     {
                                         answer.AddParamUInt(1, requests.back().requestId);
                                     }
                                     klhelper::AddParamUInt8(
                                         answer, klhelper::BCommand::kParamCommandClass, 3);
                                     sender->Deliver(answer);
                                     sender->RunPosted();
                                     Require(outcomes <= 1);
                                     if (outcomes == 1 && sentAtEnd == 0)
                                     {
                                         sentAtEnd = sender->Requests().size();
                                     }
                                 });
    // Past every deadline: the run has ended.
    sender->Advance(klguibackend::Detail::CommandResponseHandler::kLoginTimeout);
    sender->RunPosted();
    Require(outcomes == 1);
    const auto requests = sender->Requests();
    Require(sentAtEnd == 0 || requests.size() == sentAtEnd);
    for (std::size_t i = 0; i < requests.size(); ++i)
    {
        const bool legacy = requests[i].command.GetParamUChar(201).second == 3;
        Require(!legacy || (i == 1 && !tokenLogin));
        Require(legacy == requests[i].command.HasParam(5));
    }
    sender->GetHandler()->Clear();
    return 0;
}
