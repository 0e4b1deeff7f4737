// The telephone dial-in records of meetings as the server sends them. Any
// bytes read as a record; the record written and read again must be the
// same record.
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "settings/records/CountryPhoneData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const auto record = klhelper::DeserializeCountryPhoneData(klfuzz::ToTuple(data, size));
    const auto again =
        klhelper::DeserializeCountryPhoneData(klhelper::SerializeCountryPhoneData(record));
    klfuzz::Require(again == record);
    return 0;
}
