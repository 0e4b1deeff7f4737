#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/utilities/system/CGUIStateBeacon.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/StatusTextNotice.h"

namespace kltest
{

// A GUI-state beacon as the network side sends it, built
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

// A status text; the replacements only when given.
inline std::shared_ptr<klhelper::BCommand> StatusTextCommand(std::int32_t code,
                                                             const std::wstring& textId,
                                                             const std::wstring& first = L"",
                                                             const std::wstring& second = L"")
{
    auto command = std::make_shared<klhelper::BCommand>(klhelper::statustext::kType,
                                                        klhelper::statustext::kClass, nullptr);
    command->AddParam(klhelper::statustext::kParamTextId, textId);
    command->AddParamUInt(klhelper::statustext::kParamKind, static_cast<std::uint32_t>(code));
    if (!first.empty())
    {
        command->AddParam(klhelper::statustext::kParamFirst, first);
    }
    if (!second.empty())
    {
        command->AddParam(klhelper::statustext::kParamSecond, second);
    }
    return command;
}

}  // namespace kltest
