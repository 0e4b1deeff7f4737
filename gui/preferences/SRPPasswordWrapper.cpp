#include "gui/preferences/SRPPasswordWrapper.h"

#include "core/bytes/PropertyValue.h"
#include "core/text/Base64.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/records/SRPPasswordHelper.h"

bool SRPPasswordWrapper::StoreSRPPassword(const std::wstring& password, const std::wstring& key)
{
    if (password == kStoredPasswordPlaceholder)
    {
        return false;
    }
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return false;
    }
    const klhelper::ByteArrayTuple record =
        klshared::CSRPPasswordHelper::CreateSRPPassword(password, *settings);
    settings->SetProperty(key, klhelper::PropertyValue(record), false, klhelper::ChangedByUser);
    return true;
}

std::optional<klhelper::ByteArrayTuple> SRPPasswordWrapper::SerializedPasswordVerifier(
    const std::string& verifierBase64, const std::string& saltBase64)
{
    const std::string verifier = klhelper::Base64Decode(verifierBase64);
    const std::string salt = klhelper::Base64Decode(saltBase64);
    if (verifier.empty() || salt.empty())
    {
        return std::nullopt;
    }
    klshared::SRPPasswordData data;
    data.verifier = klhelper::ByteArrayTuple::Copy(verifier.data(),
                                                   static_cast<std::uint32_t>(verifier.size()));
    data.salt =
        klhelper::ByteArrayTuple::Copy(salt.data(), static_cast<std::uint32_t>(salt.size()));
    return klshared::CSRPPasswordHelper::SerializePasswordData(data);
}
