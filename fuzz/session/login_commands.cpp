// The partner's commands of the login, as either end reads them: the version
// answer, the challenge's list of accepted authentication types, the cancel
// flag, and the SRP steps of both methods (the server's handling of the
// client's A and secret, the client's handling of the server's B and salt).
// Whatever arrives, the readers never throw, a parsed version has numbers of
// at most three digits, and a method that failed stays failed.
#include <cstdint>
#include <memory>

#include "core/wire/BCommand.h"
#include "crypto/account/SRP.h"
#include "fuzz/FuzzSupport.h"
#include "session/authentication/CAuthenticationSRP_Active.h"
#include "session/authentication/CAuthenticationSRP_Passive.h"
#include "session/login/LoginCommands.h"

namespace
{
using klfuzz::Require;

const klhelper::ByteArrayTuple& FixedSalt()
{
    static const klhelper::ByteArrayTuple salt =
        klhelper::ByteArrayTuple::Copy(reinterpret_cast<const std::uint8_t*>("saltsalt"), 8);
    return salt;
}

const klhelper::ByteArrayTuple& FixedVerifier()
{
    static const klhelper::ByteArrayTuple verifier =
        klencrypt::SRP::CreatePasswordVerifier(FixedSalt(), L"identifier", L"password");
    return verifier;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const auto command = std::make_shared<klhelper::BCommand>();
    command->Parse(data, static_cast<std::int32_t>(size));

    const klshared::login::PartnerVersion version = klshared::login::ParseVersionCommand(*command);
    if (version.result == klshared::login::VersionParse::Parsed)
    {
        Require(version.major >= -99 && version.major <= 999);
        Require(version.minor >= -99 && version.minor <= 999);
    }
    const std::vector<std::uint32_t> types = klshared::login::GetAcceptedTypes(*command);
    Require(types.size() * 4 == command->GetParam(25).Length() || types.empty());
    klshared::login::IsCancel(*command);

    // The server's method: the command as the client's A, then as its secret.
    klshared::CAuthenticationSRP_Passive passive(FixedVerifier(), FixedSalt());
    std::shared_ptr<klhelper::BCommand> out;
    Require(passive.Step(nullptr, out) == klauthentication::Continue);
    if (passive.Step(command, out) == klauthentication::Continue)
    {
        Require(out && out->GetParam(21).ContentEquals(FixedSalt()));
        passive.Step(command, out);
    }
    else
    {
        Require(!out && passive.Step(command, out) == klauthentication::Failed);
    }

    // The client's method: the command as the server's B and salt.
    klauthentication::CAuthenticationSRP_Active active(L"password", L"identifier");
    Require(active.Step(nullptr, out) == klauthentication::Continue);
    if (active.Step(command, out) == klauthentication::Authenticated)
    {
        Require(out && out->GetParam(22).Length() == klencrypt::SRP::SecretLength);
    }
    return 0;
}
