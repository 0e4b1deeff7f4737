#include "settings/records/SRPPasswordHelper.h"

#include <cstring>

#include "core/bytes/ValueSerialization.h"
#include "core/identity/PlatformSerialNumber.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/text/Base64.h"
#include "core/text/TextConversion.h"
#include "crypto/account/SRP.h"
#include "crypto/hashes/CryptoHashSHA2_512.h"
#include "crypto/random/KLAutoSeededRandomPool.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsExceptions.h"

namespace klshared
{
namespace
{
constexpr const wchar_t* kMachineIdentifierKey = L"SRPPasswordMachineIdentifier";
constexpr const wchar_t* kPredefinedPasswordKey = L"CPHPasswordData";
constexpr const wchar_t* kPredefinedIdentifierKey = L"CPHPasswordId";
constexpr const wchar_t* kMachineTextKey = L"MIDAttractionGUID";
// The platform code that precedes the machine text.
constexpr const wchar_t* kPlatformCode = L"2";

std::wstring ReadText(klhelper::ISettings& settings, const wchar_t* key)
{
    return settings.IsPropertyRegistered(key) ? settings.GetString(key) : std::wstring();
}
}  // namespace

klhelper::ByteArrayTuple CSRPPasswordHelper::CreateSRPPassword(const std::wstring& password,
                                                               klhelper::ISettings& settings)
{
    const std::wstring identifier = GetMyIdentifier(settings);
    if (password.empty())
    {
        return {};
    }
    SRPPasswordData data;
    data.salt = klencrypt::SRP::CreateSalt();
    data.verifier = klencrypt::SRP::CreatePasswordVerifier(data.salt, identifier, password);
    if (data.verifier.Empty() || data.salt.Empty())
    {
        return {};
    }
    klhelper::ByteArrayTuple serialised = SerializePasswordData(data);
    if (!identifier.empty() && settings.IsPropertyRegistered(kMachineIdentifierKey))
    {
        settings.SetProperty(kMachineIdentifierKey, identifier, false, klhelper::ChangedByUser);
    }
    return serialised;
}

std::wstring CSRPPasswordHelper::GetMyIdentifier(klhelper::ISettings& settings)
{
    if (klhelper::IsEditionCustomized() && settings.IsPropertyRegistered(kPredefinedPasswordKey) &&
        !settings.GetByteArrayPtrTuple(kPredefinedPasswordKey).Empty())
    {
        const std::wstring predefined = ReadText(settings, kPredefinedIdentifierKey);
        if (!predefined.empty())
        {
            return predefined;
        }
        klhelper::Log(
            L"CSRPPasswordHelper::GetMyIdentifier: CPH with predefined password without "
            L"srp identifier",
            klhelper::LogLevelCritical);
    }
    std::wstring machineText = ReadText(settings, kMachineTextKey);
    if (machineText.empty())
    {
        machineText = klhelper::GetPlatformSerialNumber();
    }
    if (machineText.empty())
    {
        klhelper::Log(L"CSRPPasswordHelper::GetMyIdentifier: using fallback",
                      klhelper::LogLevelWarning);
        const std::wstring remembered = ReadText(settings, kMachineIdentifierKey);
        if (!remembered.empty())
        {
            return remembered;
        }
        klhelper::KLAutoSeededRandomPool pool(false, 32);
        machineText = std::to_wstring(static_cast<std::int32_t>(pool.GenerateWord32()));
    }
    return HashIdentifier(kPlatformCode + machineText);
}

std::wstring CSRPPasswordHelper::HashIdentifier(const std::wstring& text)
{
    klencrypt::CryptoHashSHA2_512 hash;
    hash.Update(klhelper::WStringToUtf8(text));
    return klhelper::Base64Encode(hash.GetDigest());
}

bool CSRPPasswordHelper::IsValid(const SRPPasswordData& data)
{
    return !data.verifier.Empty() && !data.salt.Empty();
}

klhelper::ByteArrayTuple CSRPPasswordHelper::SerializePasswordData(const SRPPasswordData& data)
{
    if (data.verifier.Empty() || data.salt.Empty())
    {
        throw klhelper::CSerializationException();
    }
    const std::uint32_t verifierLength = data.verifier.Length();
    const std::uint32_t saltLength = data.salt.Length();
    klhelper::ByteArrayTuple bytes =
        klhelper::ByteArrayTuple::Allocate(verifierLength + saltLength + 8);
    std::uint8_t* out = bytes.Data();
    klhelper::WriteLE32(out, verifierLength);
    std::memcpy(out + 4, data.verifier.Data(), verifierLength);
    klhelper::WriteLE32(out + 4 + verifierLength, saltLength);
    std::memcpy(out + 8 + verifierLength, data.salt.Data(), saltLength);
    return bytes;
}

SRPPasswordData CSRPPasswordHelper::DeserializePasswordData(const klhelper::ByteArrayTuple& bytes)
{
    const std::uint64_t length = bytes.Length();
    if (length < 8)
    {
        throw klhelper::CSerializationException();
    }
    const std::uint8_t* in = bytes.Data();
    const std::uint64_t verifierLength = klhelper::ReadLE32(in);
    if (length < verifierLength + 8)
    {
        throw klhelper::CSerializationException();
    }
    const std::uint64_t saltLength = klhelper::ReadLE32(in + 4 + verifierLength);
    if (verifierLength + saltLength + 8 != length)
    {
        throw klhelper::CSerializationException();
    }
    SRPPasswordData data;
    data.verifier =
        klhelper::ByteArrayTuple::Copy(in + 4, static_cast<std::uint32_t>(verifierLength));
    data.salt = klhelper::ByteArrayTuple::Copy(in + 8 + verifierLength,
                                               static_cast<std::uint32_t>(saltLength));
    return data;
}

}  // namespace klshared
