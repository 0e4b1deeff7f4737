// A CMD_UDPFLOWCONTROL payload as the hole punch reads it: the 156-byte
// record, its public and local address texts and its port list.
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
    namespace flow = klnetwork::flow;
    const klhelper::CCommand command(klhelper::CMD_UDPFLOWCONTROL, data,
                                     static_cast<std::uint32_t>(size));
    const auto record = klnetwork::FlowRecordOf(command);
    Require(record.has_value() == (size >= klnetwork::kFlowRecordSize));
    if (!record)
    {
        return 0;
    }
    const std::string local =
        klnetwork::ReadText(&(*record)[flow::kLocalAddresses], flow::kLocalAddressesSize);
    Require(local.size() <= flow::kLocalAddressesSize);
    for (const std::string& piece : klnetwork::SplitAddressList(local))
    {
        Require(!piece.empty() && piece.find(',') == std::string::npos);
        boost::system::error_code error;
        boost::asio::ip::make_address(piece, error);
    }
    const std::string address = klnetwork::ReadText(&(*record)[flow::kAddress], flow::kAddressSize);
    Require(address.size() <= flow::kAddressSize);
    for (std::size_t limit : {std::size_t(1), std::size_t(20)})
    {
        Require(klnetwork::LeadingPorts(&(*record)[flow::kPorts], flow::kPortCount, limit).size() <=
                limit);
    }
    const klhelper::CCommand again = klnetwork::MakeFlowCommand(*record);
    Require(again.GetLength() == klnetwork::kFlowRecordSize);
    Require(std::equal(record->begin(), record->end(), again.GetData()));
    return 0;
}
