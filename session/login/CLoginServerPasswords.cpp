// The stored passwords the login server accepts from a partner: the
// permanent ones, the customised module's and the session's dynamic one.
#include "core/errors/CException.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/system/PlatformUtilities.h"
#include "session/login/CLoginServer.h"
#include "settings/records/SRPPasswordHelper.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsListValue.h"

namespace klshared
{
namespace
{

klhelper::ByteArrayTuple AuthReadBytes(klhelper::ISettings& settings, const wchar_t* key)
{
    return settings.IsPropertyRegistered(key) ? settings.GetByteArrayPtrTuple(key)
                                              : klhelper::ByteArrayTuple();
}

}  // namespace

std::vector<SRPPasswordData> CLoginServer::GetPermanentPasswords()
{
    std::vector<SRPPasswordData> passwords;
    const klhelper::ByteArrayTuple permanent = AuthReadBytes(*m_settings, L"PermanentPassword");
    if (!permanent.Empty())
    {
        try
        {
            passwords.push_back(CSRPPasswordHelper::DeserializePasswordData(permanent));
        }
        catch (const klhelper::CException&)
        {
            klhelper::Log(
                L"LoginServer.AuthenticateServer: could not deserialize permanent "
                L"password",
                klhelper::LogLevelError);
        }
    }
    if (m_settings->IsPropertyRegistered(L"MultiPwdMgmtPwdData"))
    {
        for (const klhelper::ByteArrayTuple& entry :
             GetSettingVectorOfByteArray(*m_settings, L"MultiPwdMgmtPwdData"))
        {
            try
            {
                passwords.push_back(CSRPPasswordHelper::DeserializePasswordData(entry));
            }
            catch (const klhelper::CException&)
            {
                klhelper::Log(
                    L"LoginServer.AuthenticateServer: could not deserialize additional "
                    L"permanent passwords",
                    klhelper::LogLevelError);
                break;
            }
        }
    }
    return passwords;
}

std::optional<SRPPasswordData> CLoginServer::GetCPHPassword()
{
    if (!klhelper::IsEditionCustomized())
    {
        return std::nullopt;
    }
    const klhelper::ByteArrayTuple bytes = AuthReadBytes(*m_settings, L"CPHPasswordData");
    if (bytes.Empty())
    {
        return std::nullopt;
    }
    try
    {
        const SRPPasswordData data = CSRPPasswordHelper::DeserializePasswordData(bytes);
        if (CSRPPasswordHelper::IsValid(data))
        {
            return data;
        }
    }
    catch (const klhelper::CException&)
    {
        klhelper::Log(L"UserSettings.GetCPHPassword: password could not be deserialized",
                      klhelper::LogLevelError);
    }
    return std::nullopt;
}

std::optional<SRPPasswordData> CLoginServer::GetDynamicPassword()
{
    klhelper::ISettings& settings = *m_settings;
    const klhelper::ByteArrayTuple session = AuthReadBytes(settings, L"SessionPasswordData");
    const klhelper::ByteArrayTuple predefined =
        AuthReadBytes(settings, L"Predefined_Session_Password_Data");
    klhelper::ByteArrayTuple used = session;
    if (!predefined.Empty() && !predefined.ContentEquals(session))
    {
        klhelper::Log(klhelper::LogFormat(L"UserSettings::GetDynamicPassword: Predefined dynamic "
                                          L"password is set (temp. SessionID = %1%, current "
                                          L"SessionID = %2%, Console-SessionID = %3%)") %
                          -1 % klhelper::GetUID() % klhelper::GetUID(),
                      klhelper::LogLevelInfo);
        used = predefined;
    }
    if (used.Empty())
    {
        return std::nullopt;
    }
    try
    {
        return CSRPPasswordHelper::DeserializePasswordData(used);
    }
    catch (const klhelper::CException&)
    {
        klhelper::Log(L"UserSettings.GetDynamicPassword: password could not be deserialized",
                      klhelper::LogLevelError);
        return std::nullopt;
    }
}

}  // namespace klshared
