// A CMD_UDPPING payload as the hole punch reads it: the 80-byte record at
// its start, its address text and port list. Texts stay inside their field
// and the port walk inside the list.
#include <algorithm>
#include <cstdint>
#include <string>

#include <boost/asio/ip/address.hpp>

#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "fuzz/FuzzSupport.h"
#include "network/udp/HolePunchRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    namespace ping = klnetwork::ping;
    const klhelper::CCommand command(klhelper::CMD_UDPPING, data, static_cast<std::uint32_t>(size));
    const auto record = klnetwork::PingRecordOf(command);
    Require(record.has_value() == (size >= klnetwork::kPingRecordSize));
    if (!record)
    {
        return 0;
    }
    const std::string address = klnetwork::ReadText(&(*record)[ping::kAddress], ping::kAddressSize);
    Require(address.size() <= ping::kAddressSize);
    boost::system::error_code error;
    boost::asio::ip::make_address(address, error);
    const auto ports = klnetwork::LeadingPorts(&(*record)[ping::kPorts], ping::kPortCount, 20);
    Require(ports.size() <= ping::kPortCount);
    for (const std::uint16_t port : ports)
    {
        Require(port != 0);
    }
    // The record goes back out whole.
    const klhelper::CCommand again =
        klnetwork::MakePingCommand(*record, klnetwork::kPingRecordSize);
    Require(again.GetLength() == klnetwork::kPingRecordSize);
    Require(std::equal(record->begin(), record->end(), again.GetData()));
    return 0;
}
