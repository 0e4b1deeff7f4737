#include "network/securenetwork/channel/AlgorithmChoice.h"

#include <algorithm>

#include "core/bytes/ValueSerialization.h"
#include "network/securenetwork/channel/CipherFactory.h"
#include "network/securenetwork/channel/HashFactory.h"

namespace klencrypt
{

const std::vector<std::uint32_t>& OwnCipherPreference()
{
    static const std::vector<std::uint32_t> kPreference = {CipherAES_GCM, CipherAES_EAX,
                                                           CipherAES_CCM};
    return kPreference;
}

const std::vector<std::uint32_t>& OwnHashPreference()
{
    static const std::vector<std::uint32_t> kPreference = {HashSHA2_512, HashSHA2_256};
    return kPreference;
}

std::uint32_t ChooseAlgorithm(const std::vector<std::uint32_t>& offer,
                              const std::vector<std::uint32_t>& preference)
{
    std::vector<std::uint32_t> sorted = offer;
    std::sort(sorted.begin(), sorted.end());
    for (const std::uint32_t candidate : preference)
    {
        if (std::binary_search(sorted.begin(), sorted.end(), candidate))
        {
            return candidate;
        }
    }
    return 0;
}

bool IsAcceptableCipher(std::uint32_t identifier)
{
    const auto& own = OwnCipherPreference();
    return std::find(own.begin(), own.end(), identifier) != own.end();
}

bool IsAcceptableHash(std::uint32_t identifier)
{
    const auto& own = OwnHashPreference();
    return std::find(own.begin(), own.end(), identifier) != own.end();
}

std::vector<std::uint32_t> ReadUInt32List(const klhelper::ByteArrayTuple& bytes)
{
    std::vector<std::uint32_t> values;
    const std::uint32_t count = bytes.Length() / 4;
    values.reserve(count);
    for (std::uint32_t index = 0; index < count; ++index)
    {
        values.push_back(klhelper::ReadLE32(bytes.Data() + 4 * index));
    }
    return values;
}

klhelper::ByteArrayTuple WriteUInt32List(const std::vector<std::uint32_t>& values)
{
    klhelper::ByteArrayTuple bytes =
        klhelper::ByteArrayTuple::Allocate(static_cast<std::uint32_t>(values.size() * 4));
    for (std::size_t index = 0; index < values.size(); ++index)
    {
        klhelper::WriteLE32(bytes.Data() + 4 * index, values[index]);
    }
    return bytes;
}

}  // namespace klencrypt
