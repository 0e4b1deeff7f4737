// Telephone dial-in entries of the conference-call data, read from the
// master's answers, the conference information and the partner's telephone
// conference command. The input is read twice: as one entry, which either
// reads or is refused with the layer's exception, and whose written form is
// never longer than the input; and as the bytes of a list parameter, whose
// entries are each read within their own item.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/errors/CException.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "session/connect/ConferencePhoneNumberWire.h"

namespace
{

void ReadAsEntry(const std::uint8_t* data, std::size_t size)
{
    klshared::ConferencePhoneNumber entry;
    try
    {
        entry = klshared::ReadConferencePhoneNumber(data, size);
    }
    catch (const klhelper::CException&)
    {
        return;
    }
    const klhelper::ByteArrayTuple written = klshared::WriteConferencePhoneNumber(entry);
    // Texts with unpaired surrogates do not survive the wide form; compare
    // only the length then.
    klfuzz::Require(written.Length() <= size);
}

void ReadAsList(const std::uint8_t* data, std::size_t size)
{
    klhelper::BCommand command(48, 4, nullptr);
    command.AddParam(3, data, static_cast<std::int32_t>(size));
    std::vector<klshared::ConferencePhoneNumber> list;
    try
    {
        klshared::ReadConferencePhoneListParam(command, 3, list);
    }
    catch (const klhelper::CException&)
    {
        klfuzz::Require(list.empty());
        return;
    }
    // Every entry came out of its own item: with their length prefixes the
    // items never take more than the input.
    std::size_t total = 0;
    for (const auto& entry : list)
    {
        total += 4 + klshared::WriteConferencePhoneNumber(entry).Length();
    }
    klfuzz::Require(total <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    ReadAsEntry(data, size);
    ReadAsList(data, size);
    return 0;
}
