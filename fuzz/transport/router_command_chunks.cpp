// Router-command chunks from the keep-alive server: the input is a list of
// chunk payloads, each a u16 length and that many bytes, fed one after the
// other to one reassembly object; every completed command is parsed by the
// content type its last chunk names.
#include <cstdint>
#include <vector>

#include "core/errors/CException.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "fuzz/FuzzSupport.h"
#include "transport/router/RouterCmd.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    klhelper::RouterCmd reassembly;
    while (input.Left() > 0)
    {
        const std::uint16_t length =
            static_cast<std::uint16_t>(input.TakeByte() | (input.TakeByte() << 8));
        const std::vector<std::uint8_t> payload = input.TakeBytes(length);
        const klhelper::CCommand chunk(klhelper::CMD_ROUTERCMD, payload.data(),
                                       static_cast<std::uint32_t>(payload.size()));
        bool completed = false;
        try
        {
            completed = reassembly.AddCCommand(chunk);
        }
        catch (const klhelper::CException&)
        {
            continue;
        }
        if (!completed)
        {
            continue;
        }
        switch (klhelper::ReadRouterCmdHeader(chunk)->commandType)
        {
            case klhelper::RouterCmdContentCCommand:
            {
                klhelper::CCommand command;
                reassembly.DeserializeCCmd(command);
                break;
            }
            case klhelper::RouterCmdContentCCommands:
            {
                std::vector<klhelper::CCommand> commands;
                reassembly.DeserializeCCmds(commands);
                break;
            }
            default:
            {
                klhelper::BCommand command;
                reassembly.DeserializeBCmd(command);
                break;
            }
        }
    }
    return 0;
}
