#include "settings/storage/CStorageEncrypted.h"

#include <cstring>

#include "core/bytes/ValueSerialization.h"
#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/storeddata/BuiltInKeyEncryption.h"
#include "crypto/storeddata/ByteArrayEncryption.h"
#include "settings/storage/StoredValueKeys.h"

namespace klhelper
{
namespace
{
constexpr std::uint32_t kMaxIntVectorCount = 0x3FFFFFFE;

bool UsesPerKeyEncryption(const PropertyFlags& flags)
{
    return (flags.valueType & ValueTypePerKeyEncrypted) != 0;
}
}  // namespace

ByteArrayTuple CStorageEncrypted::Encrypt(const std::wstring& key, const ByteArrayTuple& plain,
                                          const PropertyFlags& flags)
{
    const auto source = GetStoredValueKeySource();
    if (UsesPerKeyEncryption(flags))
    {
        try
        {
            return EncryptByteArrayWithPadding(plain, source->PerKeyEncryptionKey(key));
        }
        catch (const CEncryptionError& error)
        {
            if (GetLogLevel() <= LogLevelError)
            {
                LogException(L"CStorageEncrypted::SaveCryptedByteArray", error);
            }
            throw;
        }
    }
    std::uint32_t length = plain.Length();
    if (length == 0)
    {
        return ByteArrayTuple();
    }
    ByteArrayTuple encrypted =
        EncryptWithBuiltInKey(plain.Data(), length, 0, source->BuiltInStorageKey());
    if (encrypted.Data() == nullptr)
    {
        throw CEncryptionError("CStorageEncrypted::SaveCryptedByteArray(): encryption failed");
    }
    return encrypted;
}

ByteArrayTuple CStorageEncrypted::Decrypt(const std::wstring& key, const ByteArrayTuple& stored,
                                          const PropertyFlags& flags)
{
    if (stored.Length() == 0)
    {
        return ByteArrayTuple();
    }
    if (stored.Length() % 16 != 0)
    {
        throw CException("CStorageEncrypted::LoadCryptedByteArray(): invalid length");
    }
    const auto source = GetStoredValueKeySource();
    if (UsesPerKeyEncryption(flags))
    {
        try
        {
            return DecryptByteArrayWithPadding(stored, source->PerKeyEncryptionKey(key));
        }
        catch (const CEncryptionError& error)
        {
            if (GetLogLevel() <= LogLevelError)
            {
                LogException(L"CStorageEncrypted::LoadCryptedByteArray", error);
            }
            return ByteArrayTuple();
        }
    }
    return DecryptWithBuiltInKey(stored.Data(), stored.Length(), 0, source->BuiltInStorageKey());
}

void CStorageEncrypted::SaveCryptedByteArray(const std::wstring& key, const ByteArrayTuple& value,
                                             const PropertyFlags& flags)
{
    SetByteArray(key, Encrypt(key, value, flags));
}

ByteArrayTuple CStorageEncrypted::LoadCryptedByteArray(const std::wstring& key,
                                                       const PropertyFlags& flags)
{
    return Decrypt(key, GetByteArray(key), flags);
}

void CStorageEncrypted::SaveCryptedString(const std::wstring& key, const std::wstring& value,
                                          const PropertyFlags& flags)
{
    ByteArrayTuple plain =
        ByteArrayTuple::Allocate(static_cast<std::uint32_t>(4 * (value.size() + 1)));
    for (std::size_t i = 0; i < value.size(); ++i)
    {
        WriteLE32(plain.Data() + 4 * i, static_cast<std::uint32_t>(value[i]));
    }
    SaveCryptedByteArray(key, plain, flags);
}

std::wstring CStorageEncrypted::LoadCryptedString(const std::wstring& key,
                                                  const PropertyFlags& flags)
{
    const ByteArrayTuple plain = LoadCryptedByteArray(key, flags);
    if (plain.Data() == nullptr || plain.Length() < 4)
    {
        return std::wstring();
    }
    // The last whole unit counts as the terminator, so the text ends inside the buffer.
    const std::uint32_t units = plain.Length() / 4 - 1;
    std::wstring text;
    for (std::uint32_t i = 0; i < units; ++i)
    {
        const std::uint32_t unit = ReadLE32(plain.Data() + 4 * i);
        if (unit == 0)
        {
            break;
        }
        text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
}

void CStorageEncrypted::SaveCryptedIntVector(const std::wstring& key, const std::vector<int>& value,
                                             const PropertyFlags& flags)
{
    ByteArrayTuple plain =
        ByteArrayTuple::Allocate(static_cast<std::uint32_t>(4 + 4 * value.size()));
    WriteLE32(plain.Data(), static_cast<std::uint32_t>(value.size()));
    for (std::size_t i = 0; i < value.size(); ++i)
    {
        WriteLE32(plain.Data() + 4 + 4 * i, static_cast<std::uint32_t>(value[i]));
    }
    SaveCryptedByteArray(key, plain, flags);
}

std::vector<int> CStorageEncrypted::LoadCryptedIntVector(const std::wstring& key,
                                                         const PropertyFlags& flags)
{
    const ByteArrayTuple plain = LoadCryptedByteArray(key, flags);
    const std::uint32_t length = plain.Data() == nullptr ? 0 : plain.Length();
    if (length < 4 || length % 4 != 0)
    {
        throw CException("CStorageEncrypted::LoadCryptedIntVector(): invalid length");
    }
    const std::uint32_t count = ReadLE32(plain.Data());
    if (count > kMaxIntVectorCount || length < 4 + 4 * static_cast<std::uint64_t>(count))
    {
        throw CException("CStorageEncrypted::LoadCryptedIntVector(): inconsistent data");
    }
    std::vector<int> numbers(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        numbers[i] = static_cast<int>(ReadLE32(plain.Data() + 4 + 4 * i));
    }
    return numbers;
}

void CStorageEncrypted::SaveCryptedStringVector(const std::wstring& key,
                                                const std::vector<std::wstring>& value,
                                                const PropertyFlags& flags)
{
    std::vector<ByteArrayTuple> elements;
    elements.reserve(value.size());
    for (const std::wstring& text : value)
    {
        elements.push_back(Encrypt(key, WStringToUtf16Tuple(text, false), flags));
    }
    SetByteArrayVector(key, elements);
}

std::vector<std::wstring> CStorageEncrypted::LoadCryptedStringVector(const std::wstring& key,
                                                                     const PropertyFlags& flags)
{
    std::vector<std::wstring> texts;
    for (const ByteArrayTuple& element : GetByteArrayVector(key))
    {
        texts.push_back(Utf16TupleToWString(Decrypt(key, element, flags), false));
    }
    return texts;
}

}  // namespace klhelper
