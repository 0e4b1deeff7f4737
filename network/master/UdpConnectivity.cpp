#include "network/master/UdpConnectivity.h"

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/logging/Logging.h"
#include "core/master/MasterResponse.h"
#include "core/text/DecimalText.h"
#include "core/text/TextConversion.h"

namespace klnetwork
{

namespace
{
std::optional<std::uint16_t> ReadPortNumber(const std::wstring& text)
{
    const auto value = klhelper::ParseDecimalDigits(text, 0xFFFF);
    return value ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*value)) : std::nullopt;
}
}  // namespace

kludp::UdpConnectivity ParseUdpConnectivity(klhelper::MasterResponse& answer)
{
    kludp::UdpConnectivity record;
    if (answer.GetCode() != 0)
    {
        return record;
    }
    const std::wstring& text = answer.GetText();
    const std::vector<std::wstring> parts = SplitKeepingEmpty(text, L'+');
    const std::vector<std::wstring> pieces = SplitKeepingEmpty(parts[0], L':');
    if (text == L"UNKNOWN" || pieces.size() < 2)
    {
        return record;
    }
    record.undetermined = false;
    if (parts.size() >= 2)
    {
        const std::vector<std::wstring> init = SplitKeepingEmpty(parts[1], L':');
        std::optional<std::uint16_t> values[3];
        for (std::size_t i = 0; i < 3 && i < init.size(); ++i)
        {
            values[i] = ReadPortNumber(init[i]);
        }
        record.initValue1 = static_cast<std::uint8_t>(values[0].value_or(0));
        record.initValue2 = static_cast<std::uint8_t>(values[1].value_or(0));
        record.initPort = values[2].value_or(0);
        // Fewer than three pieces count as a piece that is not a number.
        if (!values[0] || !values[1] || !values[2])
        {
            klhelper::Log(L"UDPInitPorts: parse segments[1] failed!", klhelper::LogLevelError);
            record.initValue1 = 0;
        }
    }
    if (parts.size() >= 3)
    {
        if (const auto port = ReadPortNumber(parts[2]))
        {
            record.secondPort = *port;
        }
        else
        {
            klhelper::Log(L"UDPInitPorts: parse segments[2] failed!", klhelper::LogLevelError);
        }
    }
    record.address = klhelper::ToUtf8(pieces[0]);
    for (std::size_t i = 1; i < pieces.size() && i < record.ports.size(); ++i)
    {
        if (const auto port = ReadPortNumber(pieces[i]))
        {
            record.ports[i] = *port;
        }
        else
        {
            klhelper::LogException(L"CMasterConnector::GetUDPConnectivity",
                                   std::invalid_argument("not a port number"));
        }
    }
    return record;
}

void GetUDPConnectivity(std::int32_t clientId, std::int32_t threadId,
                        std::function<void(const kludp::UdpConnectivity&)> handler,
                        const MasterRoute& route)
{
    klhelper::MasterCommand command = MakeMasterCommand(L"GetUDPConnectivity");
    command.AddParam(L"ClientID", clientId);
    command.AddParam(L"ThreadID", threadId);
    SendMasterRequest(command, false, route,
                      [handler = std::move(handler)](klhelper::MasterResponse& answer)
                      {
                          const kludp::UdpConnectivity record = ParseUdpConnectivity(answer);
                          if (handler)
                          {
                              handler(record);
                          }
                      });
}

}  // namespace klnetwork
