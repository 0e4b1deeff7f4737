#include "app/utilities/TextEncryption.h"

#include <limits>

#include "crypto/storeddata/BuiltInKeyEncryption.h"

namespace klgui
{

static_assert(sizeof(wchar_t) == 4, "the encrypted form holds four-byte characters");

klhelper::ByteArrayTuple EncryptedData(const std::wstring& text)
{
    if (text.size() >= std::numeric_limits<std::uint32_t>::max() / sizeof(wchar_t))
    {
        return klhelper::ByteArrayTuple();
    }
    // c_str() ends in the zero character, which belongs to the encrypted bytes.
    auto length = static_cast<std::uint32_t>((text.size() + 1) * sizeof(wchar_t));
    return klhelper::EncryptWithBuiltInKey(reinterpret_cast<const std::uint8_t*>(text.c_str()),
                                           length, 0);
}

}  // namespace klgui
