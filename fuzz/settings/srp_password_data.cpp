// Stored password data as settings hold it (and as other processes hand it
// over): a verifier and a salt, each with a 32-bit length. The reader either
// refuses the record or gives back parts that write to the same bytes.
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "settings/records/SRPPasswordHelper.h"
#include "settings/store/SettingsExceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const klhelper::ByteArrayTuple bytes = klfuzz::ToTuple(data, size);
    klshared::SRPPasswordData record;
    try
    {
        record = klshared::CSRPPasswordHelper::DeserializePasswordData(bytes);
    }
    catch (const klhelper::CSerializationException&)
    {
        return 0;
    }
    klfuzz::Require(record.verifier.Length() + record.salt.Length() + 8 == size);
    if (klshared::CSRPPasswordHelper::IsValid(record))
    {
        klfuzz::Require(
            klshared::CSRPPasswordHelper::SerializePasswordData(record).ContentEquals(bytes));
    }
    return 0;
}
