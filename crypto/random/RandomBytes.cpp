#include "crypto/random/RandomBytes.h"

#include "crypto/random/KLAutoSeededRandomPool.h"

namespace klencrypt
{

klhelper::ByteArray CreateRandomBytes(std::uint32_t count)
{
    klhelper::ByteArray bytes(count);
    if (count != 0)
    {
        klhelper::KLAutoSeededRandomPool random(false, 32);
        random.GenerateBlock(bytes.GetData(), count);
    }
    return bytes;
}

klhelper::ByteArrayTuple CreateRandomBytesTuple(std::uint32_t count)
{
    return CreateRandomBytes(count).AsTuple();
}

}  // namespace klencrypt
