#include "core/identity/MID.h"

#include "core/identity/MACAddressSelection.h"
#include "core/identity/MIDHandling.h"
#include "platform/process/SharedSlot.h"

namespace klhelper
{
namespace
{

klplatform::SharedSlot<MID> g_instance;

}  // namespace

MID::MID(std::shared_ptr<MACAddressSelection> adapterSelection)
    : m_adapterSelection(std::move(adapterSelection))
{
}

MID::~MID() = default;

std::shared_ptr<MID> MID::GetInstance()
{
    return g_instance.Get();
}

void MID::SetInstance(std::shared_ptr<MID> instance)
{
    g_instance.Set(std::move(instance));
}

void MID::AddSource(std::shared_ptr<MIDHandling> source)
{
    if (!source)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sources.push_back(std::move(source));
}

void MID::UpdateAll()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::shared_ptr<MIDHandling>& source : m_sources)
        {
            m_texts[source->GetMIDVersion()] = source->ComputeMIDString();
        }
    }
    ApplyStoredVersion();
}

void MID::UpdateVersionZero()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::shared_ptr<MIDHandling>& source : m_sources)
        {
            if (source->GetMIDVersion() == 0)
            {
                m_texts[0] = source->ComputeMIDString();
            }
        }
    }
    StoreVersion();
}

std::wstring MID::GetMIDString() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_texts.find(m_version);
    return found != m_texts.end() ? found->second : std::wstring();
}

void MID::SetVersion(int version)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_version = version <= 0 ? version : 0;
    }
    StoreVersion();
}

int MID::GetVersion() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_version;
}

std::map<int, std::wstring> MID::GetAllMIDs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
}

}  // namespace klhelper
