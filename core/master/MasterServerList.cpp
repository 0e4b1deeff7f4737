#include "core/master/MasterServerList.h"

#include "core/logging/Logging.h"

namespace klhelper
{

// Besides the host name an entry carries a second text and a flag, both
// unused (empty and 0) in every entry built here.
struct MasterServerList::Entry
{
    std::wstring hostName;
    std::wstring alternative;
    std::uint8_t flag = 0;
    std::mutex mutex;
};

MasterServerList::MasterServerList(RandomSource randomSource)
    : m_randomSource(std::move(randomSource))
{
}

MasterServerList::~MasterServerList() = default;

std::vector<std::wstring> MasterServerList::BuildHostNames(const std::wstring& builtInHostName)
{
    std::vector<std::wstring> labels;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t dot = builtInHostName.find(L'.', start);
        labels.push_back(builtInHostName.substr(start, dot - start));
        if (dot == std::wstring::npos)
        {
            break;
        }
        start = dot + 1;
    }
    const bool numberable =
        labels.size() == 3 && !labels[0].empty() && !labels[1].empty() && !labels[2].empty();
    if (!numberable)
    {
        Log(LogFormat(L"MasterServerList: master host '%1%' does not have three labels") %
                builtInHostName,
            LogLevelError);
    }
    std::vector<std::wstring> names;
    for (int number = 1; number <= kHostCount; ++number)
    {
        names.push_back(numberable ? labels[0] + std::to_wstring(number) + L"." + labels[1] + L"." +
                                         labels[2]
                                   : builtInHostName);
    }
    return names;
}

void MasterServerList::BuildOnce(const HostNameSource& hostNameSource)
{
    if (m_built.load(std::memory_order_acquire))
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_buildMutex);
    if (m_built.load(std::memory_order_relaxed))
    {
        return;
    }
    for (std::wstring& name : BuildHostNames(hostNameSource ? hostNameSource() : std::wstring()))
    {
        auto entry = std::make_unique<Entry>();
        entry->hostName = std::move(name);
        m_entries.push_back(std::move(entry));
    }
    m_built.store(true, std::memory_order_release);
}

int MasterServerList::ChooseIndex(int hint)
{
    int index = m_chosenIndex.load();
    if (index < 0)
    {
        index = hint != 0 ? (hint & 15)
                          : static_cast<int>((m_randomSource ? m_randomSource() : 0u) & 15u);
        m_chosenIndex.store(index);
    }
    return index;
}

std::wstring MasterServerList::GetMasterServer(const HostNameSource& hostNameSource, int hint,
                                               const std::wstring& configuredServer, bool useList)
{
    BuildOnce(hostNameSource);
    if (!useList && !configuredServer.empty())
    {
        return configuredServer;
    }
    Entry& entry = *m_entries[static_cast<std::size_t>(ChooseIndex(hint))];
    std::lock_guard<std::mutex> lock(entry.mutex);
    return entry.hostName;
}

}  // namespace klhelper
