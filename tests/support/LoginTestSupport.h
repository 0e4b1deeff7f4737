#pragma once

#include <memory>
#include <string>

#include "core/wire/BCommand.h"
#include "session/authentication/CAuthenticationSRP_Passive.h"
#include "session/channel/CPseudoSocket.h"
#include "session/login/LoginCommands.h"
#include "settings/store/Settings.h"
#include "tests/support/Polling.h"

namespace kltest
{

// In-memory settings with the keys the connecting side's login reads.
class LoginClientSettings : public klhelper::Settings
{
public:
    LoginClientSettings() : Settings(klhelper::kUserSettingsKind, {})
    {
        const auto text = [this](const wchar_t* key, const wchar_t* value)
        { RegisterProperty(key, std::wstring(value), 0x20000012, klhelper::ValueTypeString); };
        const auto number = [this](const wchar_t* key, int value)
        { RegisterProperty(key, value, 0x20000012, klhelper::ValueTypeInt); };
        const auto flag = [this](const wchar_t* key, bool value)
        { RegisterProperty(key, value, 0x20000012, klhelper::ValueTypeBool); };
        text(L"Version", L"10.0.5");
        text(L"Username", L"Ann");
        text(L"Meeting_UserName", L"Ann M");
        text(L"Restore_Session_Token_Time", L"");
        number(L"ClientIdOfSession", 4711);
        number(L"AccessControl\\Meeting_AC_AccessControlType", 0);
        number(L"Restore_Session_Token", 0);
        number(L"Restore_Session_Notify_ID", 0);
        number(L"Restore_Session_Do_Notify", 0);
        flag(L"Is_Logged_In", true);
        flag(L"LanOnly", false);
        flag(L"CachePasswords", false);
        // The receiving side's keys.
        flag(L"Security_AcceptIncoming", true);
        flag(L"General_DirectLAN", true);
        flag(L"ScreenSaverActive", false);
        number(L"Security\\Security_Limit_Authentication_Level", 5);
        number(L"AccessControl\\Meeting_AC_Custom_HostAMeetingAccess", 0);
        number(L"OwningManagerAccountRights", 0);
        text(L"MIDAttractionGUID", L"{login-test-machine}");
        text(L"SRPPasswordMachineIdentifier", L"");
        text(L"CPHPasswordId", L"");
        const auto bytes = [this](const wchar_t* key) {
            RegisterProperty(key, klhelper::ByteArrayTuple(), 0x20000012,
                             klhelper::ValueTypeByteArray);
        };
        bytes(L"SessionPasswordData");
        bytes(L"Predefined_Session_Password_Data");
        bytes(L"PermanentPassword");
        bytes(L"CPHPasswordData");
    }
    void Set(const std::wstring& key, const klhelper::PropertyValue& value)
    {
        SetProperty(key, value, true, klhelper::ChangedByLogic);
    }
};

// The partner's end of a login, played step by step by the test on the
// socket of the partner's session.
class ScriptedPartner
{
public:
    explicit ScriptedPartner(std::uint32_t sessionID)
        : m_socket(klshared::CPseudoSocket::GetOrCreate(sessionID))
    {
    }
    ~ScriptedPartner() { m_socket->Close(false); }

    void Send(klhelper::BCommand command) { m_socket->Send(command, 136, 1, nullptr, 0); }
    // The next command from the login client; empty when none came within
    // the tests' patience.
    std::shared_ptr<klhelper::BCommand> Read()
    {
        std::shared_ptr<klhelper::BCommand> command;
        WaitUntil(
            [&] {
                return m_socket->Receive(command, false) ==
                       klshared::CGeneralSocket::ReceiveCommand;
            });
        return command;
    }
    void SendVersion(const std::string& text = std::string("KL 010.000\0\0", 12))
    {
        klhelper::BCommand version =
            klshared::login::CreateLoginCommand(klshared::login::KLCmdNegotiateVersion);
        version.AddParam(1, text.data(), static_cast<std::int32_t>(text.size()));
        Send(version);
    }
    void SendInfo()
    {
        Send(klshared::login::CreateLoginCommand(klshared::login::KLCmdInfoBeforeAuthentication));
    }
    static klhelper::BCommand Authenticate()
    {
        return klshared::login::CreateLoginCommand(klshared::login::KLCmdAuthenticate);
    }
    // Announces SRP and runs the passive method with the stored password;
    // answers the verdict. True when the client proved the password.
    bool RunSRP(const klhelper::ByteArrayTuple& verifier, const klhelper::ByteArrayTuple& salt,
                const std::wstring& identifier)
    {
        klhelper::BCommand announce = Authenticate();
        klshared::login::AddBool(announce, 23, true);
        announce.AddParam(24, identifier);
        Send(announce);
        klshared::CAuthenticationSRP_Passive method(verifier, salt);
        std::shared_ptr<klhelper::BCommand> in;
        std::shared_ptr<klhelper::BCommand> out;
        for (;;)
        {
            const auto result = method.Step(in, out);
            if (out)
            {
                Send(*out);
            }
            if (result != klauthentication::Continue)
            {
                klhelper::BCommand verdict = Authenticate();
                const bool ok = result == klauthentication::Authenticated;
                verdict.AddParamUInt(2, ok ? 1 : 0);
                Send(verdict);
                return ok;
            }
            in = Read();
            if (!in)
            {
                return false;
            }
        }
    }

private:
    std::shared_ptr<klshared::CPseudoSocket> m_socket;
};

}  // namespace kltest
