#include "core/BCommandParamRemoval.h"

#include "core/BCommand.h"
#include "core/ValueSerialization.h"

namespace klhelper
{

void RemoveParam(BCommand& command, std::uint8_t number)
{
    if (!command.HasParam(number))
    {
        return;
    }
    // The command offers no erase of a single parameter, so the command is
    // rebuilt from its own wire form without that one.
    const ByteArrayTuple wire = command.Serialize();
    const std::uint8_t* bytes = wire.Data();
    const std::uint32_t count = bytes[1];
    BCommand rebuilt(command.GetCommandType());
    std::uint32_t position = 2;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const std::uint8_t parameter = bytes[position];
        const std::uint32_t length = ReadLE32(bytes + position + 1);
        position += 5;
        if (parameter != number)
        {
            rebuilt.AddParam(parameter, ByteArrayTuple::Copy(bytes + position, length));
        }
        position += length;
    }
    command = std::move(rebuilt);
}

}  // namespace klhelper
