#include "ipc/desktop/screen/HiddenWindows.h"

#include "core/wire/BCommand.h"

namespace klshared
{
namespace
{
constexpr std::uint8_t kControlClass = 1;
constexpr std::uint8_t kParamWindow = 2;
constexpr std::uint8_t kParamOperation = 4;
constexpr std::uint32_t kOperationAdd = 20;
constexpr std::uint32_t kOperationRemove = 21;
}  // namespace

std::optional<HiddenWindows::Change> HiddenWindows::ReadChange(const klhelper::BCommand& command)
{
    const auto commandClass = command.GetParamUChar(klhelper::BCommand::kParamCommandClass);
    if (command.GetCommandType() != kChangeType || commandClass.first != 1 ||
        commandClass.second != kControlClass)
    {
        return std::nullopt;
    }
    const klhelper::ByteArrayTuple window = command.GetParam(kParamWindow);
    const auto operation = command.GetParamUInt(kParamOperation);
    if (window.Length() != 8 || operation.first != 4 ||
        (operation.second != kOperationAdd && operation.second != kOperationRemove))
    {
        return std::nullopt;
    }
    Change change;
    for (int n = 7; n >= 0; --n)
    {
        change.window = change.window << 8 | window.Data()[n];
    }
    change.add = operation.second == kOperationAdd;
    return change;
}

bool HiddenWindows::Apply(const Change& change)
{
    return change.add ? Add(change.window) : Remove(change.window);
}

bool HiddenWindows::Add(std::uint64_t window)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_windows.insert(window).second)
    {
        return false;
    }
    ++m_version;
    return true;
}

bool HiddenWindows::Remove(std::uint64_t window)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_windows.erase(window) == 0)
    {
        return false;
    }
    ++m_version;
    return true;
}

std::vector<std::uint64_t> HiddenWindows::Get(std::uint64_t& version) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    version = m_version;
    return std::vector<std::uint64_t>(m_windows.begin(), m_windows.end());
}

std::uint64_t HiddenWindows::GetVersion() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_version;
}

}  // namespace klshared
