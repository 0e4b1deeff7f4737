#include "app/environment/SystemInfo.h"

#include <locale>
#include <optional>
#include <vector>

#include "app/environment/StandardUserDefaults.h"
#include "core/system/PreferredLanguage.h"
#include "platform/application/desktop/SystemControls.h"

namespace klclientbase
{

std::uint32_t CachedMachineValue::Get()
{
    std::uint32_t value = m_value.load(std::memory_order_relaxed);
    if (value == 0)
    {
        value = m_read();
        m_value.store(value, std::memory_order_relaxed);
    }
    return value;
}

std::uint32_t GetPhysicalCPUCount()
{
    static CachedMachineValue count([] { return klplatform::PhysicalCpuCount(); });
    return count.Get();
}

std::uint32_t GetMaxCPUFrequencyMHz()
{
    static CachedMachineValue frequency(
        [] { return static_cast<std::uint32_t>(klplatform::MaxCpuFrequencyHz() / 1000000); });
    return frequency.Get();
}

std::wstring GetUILanguage()
{
    // The argument pair "-AppleLanguages (…)" overrides the system's list.
    if (const std::optional<std::string> argument =
            StandardUserDefaults::ArgumentForKey("AppleLanguages"))
    {
        const std::vector<std::wstring> languages = StandardUserDefaults::ParseListText(*argument);
        if (!languages.empty())
        {
            std::wstring language = languages.front();
            const std::locale global;
            for (wchar_t& c : language)
            {
                c = std::tolower(c, global);
            }
            return language;
        }
    }
    return klhelper::GetPreferredLanguage();
}

}  // namespace klclientbase
