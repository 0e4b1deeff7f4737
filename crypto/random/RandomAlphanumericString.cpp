#include "crypto/random/RandomAlphanumericString.h"

#include "crypto/random/KLAutoSeededRandomPool.h"

namespace klencrypt
{

namespace
{
const std::wstring& Alphabet()
{
    static const std::wstring alphabet =
        L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    return alphabet;
}
}  // namespace

std::wstring CreateRandomAlphanumericString(unsigned int count)
{
    const std::wstring& alphabet = Alphabet();
    klhelper::KLAutoSeededRandomPool random(false, 32);
    std::wstring text;
    text.reserve(count);
    const auto last = static_cast<CryptoPP::word32>(alphabet.size() - 1);
    for (unsigned int i = 0; i < count; ++i)
    {
        text.push_back(alphabet[random.GenerateWord32(0, last)]);
    }
    return text;
}

}  // namespace klencrypt
