#include "core/wire/ipc/StatusTextNotice.h"

#include "core/wire/BCommand.h"

namespace klhelper
{
namespace statustext
{

BCommand MakeCommand(std::uint32_t kind, const std::wstring& textId, const std::wstring& first,
                     const std::wstring& second)
{
    BCommand command(kType, kClass, nullptr);
    command.AddParam(kParamTextId, textId);
    command.AddParamUInt(kParamKind, kind);
    command.AddParam(kParamFirst, first);
    command.AddParam(kParamSecond, second);
    return command;
}

}  // namespace statustext
}  // namespace klhelper
