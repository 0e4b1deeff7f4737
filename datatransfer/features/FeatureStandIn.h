#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kldatatransceiver
{

// The common part of the session features that this build does not carry
// out yet (file box, send-file, clipboard, file sharing, cloud storage, the
// classic file transfer's threads): each operation that would move data is
// logged as a warning and recorded, so that the manager's routing can be
// observed. Any thread.
class FeatureStandIn
{
public:
    // "ReceivedChunks 63", in call order.
    std::vector<std::wstring> GetCalls() const;

protected:
    explicit FeatureStandIn(const wchar_t* featureName) : m_featureName(featureName) {}
    ~FeatureStandIn() = default;

    // Records a call that needs no work here (nothing runs that it could end).
    void Record(const wchar_t* operation, std::uint32_t value);
    // Records the call and logs that the feature is not available.
    void NotAvailable(const wchar_t* operation, std::uint32_t value);

private:
    const wchar_t* const m_featureName;
    mutable std::mutex m_mutex;
    std::vector<std::wstring> m_calls;
};

}  // namespace kldatatransceiver
