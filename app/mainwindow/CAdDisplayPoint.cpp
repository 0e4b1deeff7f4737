#include "app/mainwindow/CAdDisplayPoint.h"

#include <utility>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"

namespace klgui
{
namespace
{

using klhelper::Log;
using klhelper::LogFormat;

void LogStep(const wchar_t* format, int displayPoint, int id)
{
    if (klhelper::GetLogLevel() <= klhelper::LogLevelVerbose)
    {
        Log(LogFormat(format) % displayPoint % id, klhelper::LogLevelVerbose);
    }
}

}  // namespace

CAdDisplayPoint::CAdDisplayPoint(int id, int displayPoint, std::vector<std::wstring> addressParts,
                                 RequestedFunction requested)
    : m_id(id),
      m_displayPoint(displayPoint),
      m_requested(std::move(requested)),
      m_parts(std::move(addressParts))
{
    RebuildAddressLocked();
}

std::vector<std::wstring> CAdDisplayPoint::SplitAddress(const std::wstring& address)
{
    std::vector<std::wstring> parts;
    const std::size_t query = address.find(L'?');
    parts.push_back(address.substr(0, query));
    if (query == std::wstring::npos)
    {
        return parts;
    }
    std::size_t start = query + 1;
    for (;;)
    {
        const std::size_t end = address.find(L'&', start);
        parts.push_back(address.substr(start, end - start));
        if (end == std::wstring::npos)
        {
            return parts;
        }
        start = end + 1;
    }
}

bool CAdDisplayPoint::IsReady() const
{
    const auto content = GetContent();
    return content && content->IsReady();
}

void CAdDisplayPoint::SetToBeDeleted()
{
    LogStep(L"TAF: SetToBeDeleted DP=%1%, %2%", m_displayPoint, m_id);
    m_toBeDeleted = true;
}

std::wstring CAdDisplayPoint::GetAddress() const
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return m_address;
}

void CAdDisplayPoint::SetUrlParameter(std::wstring key, const std::wstring& value)
{
    if (!key.empty() && key.back() != L'=')
    {
        key += L'=';
    }
    std::lock_guard<std::mutex> lock(m_dataMutex);
    bool matched = false;
    for (auto& part : m_parts)
    {
        if (part.compare(0, key.size(), key) == 0)
        {
            part = key + value;
            matched = true;
        }
    }
    if (!matched && m_parts.size() >= 2)
    {
        m_parts.push_back(key + value);
    }
    RebuildAddressLocked();
}

void CAdDisplayPoint::RebuildAddressLocked()
{
    m_address.clear();
    for (std::size_t index = 0; index < m_parts.size(); ++index)
    {
        if (index == 1)
        {
            m_address += L'?';
        }
        else if (index > 1)
        {
            m_address += L'&';
        }
        m_address += m_parts[index];
    }
}

void CAdDisplayPoint::SetButtonCallback(int index, Function callback)
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    m_buttonCallbacks[index] = std::move(callback);
}

CAdDisplayPoint::Function CAdDisplayPoint::GetButtonCallback(int index) const
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    const auto found = m_buttonCallbacks.find(index);
    return found != m_buttonCallbacks.end() ? found->second : Function();
}

std::vector<int> CAdDisplayPoint::GetButtonIndexes() const
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    std::vector<int> indexes;
    for (const auto& entry : m_buttonCallbacks)
    {
        indexes.push_back(entry.first);
    }
    return indexes;
}

void CAdDisplayPoint::SetContent(std::shared_ptr<IAdContent> content)
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    m_content = std::move(content);
}

std::shared_ptr<IAdContent> CAdDisplayPoint::GetContent() const
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return m_content;
}

CAdDisplayPoint::Function CAdDisplayPoint::TakeFallback()
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return std::exchange(m_fallback, Function());
}

bool CAdDisplayPoint::TryShowLoaded()
{
    if (m_presented)
    {
        return true;
    }
    const auto content = GetContent();
    if (content && content->IsReady())
    {
        content->Present();
        return content->IsReady();
    }
    return false;
}

bool CAdDisplayPoint::Show(bool flag)
{
    LogStep(L"TAF: Show DP=%1%, %2%", m_displayPoint, m_id);
    std::lock_guard<std::mutex> lock(m_mutex);
    return Display(flag);
}

bool CAdDisplayPoint::LoadAndShow(Function fallback)
{
    LogStep(L"TAF: LoadAndShow DP=%1%, %2%", m_displayPoint, m_id);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_toBeDeleted)
    {
        return false;
    }
    if (TryShowLoaded())
    {
        return true;
    }
    if (m_requested)
    {
        m_requested(m_displayPoint);
    }
    if (m_presented && m_presentable)
    {
        return Display(true);
    }
    if (m_skipNextLoad)
    {
        m_skipNextLoad = false;
        return false;
    }
    {
        std::lock_guard<std::mutex> dataLock(m_dataMutex);
        m_fallback = std::move(fallback);
    }
    const bool loading = Load(true);
    Display(false);
    return loading;
}

int AdTriggerConnectionMode::FromTConnectionMode(int mode)
{
    switch (mode)
    {
        case 1:
            return 1;
        case 5:
            return 2;
        case 6:
            return 3;
        case 7:
            return 4;
        case 8:
            return 5;
        case 9:
            return 6;
        case 10:
            return 7;
        default:
            if (klhelper::GetLogLevel() <= klhelper::LogLevelInfo)
            {
                Log(LogFormat(L"AdTriggerConnectionMode::FromTConnectionMode: Cannot convert "
                              L"from %1%") %
                        mode,
                    klhelper::LogLevelInfo);
            }
            return 0;
    }
}

int AdTriggerConnectionStart::FromTConnectionStartType(int startType)
{
    if (startType >= 1 && startType <= 7)
    {
        return startType;
    }
    Log(LogFormat(L"AdTriggerConnectionStart::FromTConnectionStartType: Cannot convert from %1%") %
            startType,
        klhelper::LogLevelInfo);
    return 0;
}

}  // namespace klgui
