#include "datatransfer/features/FeatureStandIn.h"

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"

namespace kldatatransceiver
{

std::vector<std::wstring> FeatureStandIn::GetCalls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void FeatureStandIn::Record(const wchar_t* operation, std::uint32_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(std::wstring(operation) + L" " + std::to_wstring(value));
}

void FeatureStandIn::NotAvailable(const wchar_t* operation, std::uint32_t value)
{
    Record(operation, value);
    klhelper::Log(klhelper::LogFormat(L"%1%::%2%: not available in this build (%3%)") %
                      m_featureName % operation % value,
                  klhelper::LogLevelWarning);
}

}  // namespace kldatatransceiver
