#include "crypto/storeddata/StoredString.h"

#include "core/text/Base64.h"
#include "core/text/TextConversion.h"
#include "crypto/storeddata/BuiltInKeyEncryption.h"

namespace klhelper
{

std::wstring DecryptStoredString(const std::wstring& stored)
{
    const ByteArrayTuple ciphertext = Base64Decode(stored);
    if (ciphertext.Empty())
    {
        return std::wstring();
    }
    const ByteArrayTuple plaintext = DecryptWithBuiltInKey(ciphertext.Data(), ciphertext.length, 0);
    std::wstring text = Utf16ToWString(plaintext.Data(), plaintext.length, false);
    const std::size_t end = text.find_last_not_of(L'\0');
    text.erase(end == std::wstring::npos ? 0 : end + 1);
    return text;
}

}  // namespace klhelper
