#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/utilities/system/CGUIStateBeacon.h"
#include "core/wire/BCommand.h"

namespace kltest
{

// A GUI-state beacon (class 1, type 54) as the network side sends it, built
// by the product's own beacon.
inline std::shared_ptr<klhelper::BCommand> GuiStateBeacon(std::int32_t id, bool active,
                                                          std::int32_t value = 0)
{
    std::shared_ptr<klhelper::BCommand> command;
    klshared::CGUIStateBeaconCommon beacon(
        id, value, false,
        [&command](const klhelper::BCommand& built)
        { command = std::make_shared<klhelper::BCommand>(built); });
    beacon.SendState(active);
    return command;
}

// A status text (class 1, type 7): 1 the text id, 2 the status code, 3 and 4
// the replacements when given.
inline std::shared_ptr<klhelper::BCommand> StatusTextCommand(std::int32_t code,
                                                             const std::wstring& textId,
                                                             const std::wstring& first = L"",
                                                             const std::wstring& second = L"")
{
    auto command = std::make_shared<klhelper::BCommand>(7, 1, nullptr);
    command->AddParam(1, textId);
    command->AddParamUInt(2, static_cast<std::uint32_t>(code));
    if (!first.empty())
    {
        command->AddParam(3, first);
    }
    if (!second.empty())
    {
        command->AddParam(4, second);
    }
    return command;
}

}  // namespace kltest
