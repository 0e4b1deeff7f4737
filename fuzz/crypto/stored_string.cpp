// Strings the program stored enciphered in the settings (Base64 of the
// UTF-16LE text under the built-in stored-data key), as a damaged or edited
// file holds them. With the options byte's bit 0 the rest is the plain text
// (UTF-8), stored in that form first: it must read back as itself, less
// trailing zero characters.
//
// Input: options (one byte), then the stored or the plain text.
#include <cstdint>
#include <string>

#include "core/text/Base64.h"
#include "core/text/TextConversion.h"
#include "crypto/storeddata/BuiltInKeyEncryption.h"
#include "crypto/storeddata/StoredString.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    const bool plain = (input.TakeByte() & 1) != 0;
    const std::wstring text = klhelper::Utf8ToWString(input.TakeRestAsText());
    if (!plain)
    {
        klhelper::DecryptStoredString(text);
        return 0;
    }

    const klhelper::ByteArrayTuple units = klhelper::WStringToUtf16Tuple(text, false);
    std::uint32_t length = units.Length();
    const klhelper::ByteArrayTuple ciphertext =
        klhelper::EncryptWithBuiltInKey(units.Data(), length, 0);
    const std::wstring stored = klhelper::Base64Encode(ciphertext);
    std::wstring expected = text;
    expected.erase(expected.find_last_not_of(L'\0') + 1);
    klfuzz::Require(klhelper::DecryptStoredString(stored) == expected);
    return 0;
}
