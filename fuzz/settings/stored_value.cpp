// Encrypted values of the preference files, as a damaged or tampered file
// holds them, read through the stored-value readers of the settings. The
// bytes are either the stored (encrypted) form itself or a plaintext that is
// first encrypted with the value's key, so that the readers of the decrypted
// forms see chosen bytes too. A value that reads, written and read again
// under another key name, must read the same.
//
// Input: the value type (one byte, an index into the encrypted types),
// options (bit 0: the rest is plaintext), then the value: for the text lists
// elements of one length byte and that many bytes.
#include <boost/variant/get.hpp>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "core/bytes/PropertyValue.h"
#include "core/errors/CException.h"
#include "fuzz/FuzzMemoryStorage.h"
#include "fuzz/FuzzSupport.h"
#include "settings/storage/StorageValueIO.h"
#include "settings/store/PropertyFlags.h"

namespace
{

using klhelper::ByteArrayTuple;
using klhelper::PropertyFlags;

// The built-in-key encryption pads with zeros and keeps the padding, so a
// text of a list or a byte array may come back longer by zeros: compared
// without trailing zeros.
klhelper::PropertyValue WithoutPadding(klhelper::PropertyValue value)
{
    if (value.Kind() == klhelper::PropertyKindStringVector)
    {
        for (std::wstring& text : boost::get<std::vector<std::wstring>>(value))
        {
            text.erase(text.find_last_not_of(L'\0') + 1);
        }
    }
    else if (value.Kind() == klhelper::PropertyKindByteArray)
    {
        const ByteArrayTuple bytes = boost::get<ByteArrayTuple>(value);
        std::uint32_t length = bytes.Length();
        while (length > 0 && bytes.Data()[length - 1] == 0)
        {
            --length;
        }
        value = ByteArrayTuple::Copy(bytes.Data(), length);
    }
    return value;
}

std::vector<ByteArrayTuple> TakeElements(klfuzz::FuzzInput& input)
{
    std::vector<ByteArrayTuple> elements;
    while (input.Left() != 0)
    {
        elements.push_back(klfuzz::ToTuple(input.TakeBytes(input.TakeByte())));
    }
    return elements;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    const std::uint32_t valueType =
        klfuzz::kEncryptedValueTypes[input.TakeByte() % std::size(klfuzz::kEncryptedValueTypes)];
    const bool plaintext = (input.TakeByte() & 1) != 0;
    const PropertyFlags flags(0x40000002, valueType);
    const std::wstring key = L"FuzzedValue";

    klfuzz::MemoryStorage storage;
    const auto stored = [&](const ByteArrayTuple& bytes)
    { return plaintext ? klhelper::CStorageEncrypted::Encrypt(key, bytes, flags) : bytes; };
    try
    {
        if (valueType == 0xC8 || valueType == 0x148)
        {
            std::vector<ByteArrayTuple> elements;
            for (const ByteArrayTuple& element : TakeElements(input))
            {
                elements.push_back(stored(element));
            }
            storage.SetByteArrayVector(key, elements);
        }
        else
        {
            storage.SetByteArray(key, stored(klfuzz::ToTuple(input.TakeRest())));
        }
    }
    catch (const klhelper::CException&)
    {
        return 0;
    }

    klhelper::PropertyValue value;
    try
    {
        value = klhelper::ReadFromStorage(storage, key, flags);
    }
    catch (const klhelper::CException&)
    {
        return 0;
    }
    const std::wstring copy = L"CopiedValue";
    klfuzz::Require(klhelper::WriteToStorage(storage, copy, flags, value));
    const klhelper::PropertyValue again = klhelper::ReadFromStorage(storage, copy, flags);
    if ((valueType & 0x100) != 0)
    {
        klfuzz::Require(again == value);
    }
    else
    {
        klfuzz::Require(WithoutPadding(again) == WithoutPadding(value));
    }
    return 0;
}
