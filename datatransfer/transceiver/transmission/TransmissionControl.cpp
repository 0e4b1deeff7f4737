#include "datatransfer/transceiver/transmission/TransmissionControl.h"

#include "core/logging/Logging.h"

namespace kldatatransceiver
{

namespace
{

// The doubling of the package size stops at this bound (not at 524288), so
// the largest package is 32 × 32255 bytes.
constexpr std::uint32_t kPackageSizeBound = 523776;
constexpr std::uint32_t kSendAheadBound = 64;

}  // namespace

TransmissionControl::TransmissionControl(std::uint32_t mode, std::uint32_t partnerVersion)
    : m_mode(mode), m_partnerVersion(partnerVersion)
{
    if (SupportsDynamicFeatures())
    {
        m_bundling = 1;
    }
}

bool TransmissionControl::SupportsDynamicFeatures() const
{
    return m_partnerVersion >= 2 && m_mode == ModeDataStream;
}

void TransmissionControl::SetBundling(std::uint32_t bundling)
{
    if (!SupportsDynamicFeatures())
    {
        klhelper::Log(L"no bundling of data supported", klhelper::LogLevelInfo);
        return;
    }
    m_bundling = bundling;
}

void TransmissionControl::SetSendAhead(std::uint32_t sendAhead)
{
    if (!SupportsDynamicFeatures())
    {
        klhelper::Log(L"no dynamic send ahead supported", klhelper::LogLevelInfo);
        return;
    }
    m_sendAhead = sendAhead;
}

void TransmissionControl::SetPackageSize(std::uint32_t packageSize)
{
    if (!SupportsDynamicFeatures())
    {
        klhelper::Log(L"no dynamic package size supported", klhelper::LogLevelInfo);
        return;
    }
    m_packageSize = packageSize;
}

void TransmissionControl::SetDynamicChunksByTotalSize(std::uint64_t totalSize)
{
    if (!SupportsDynamicFeatures())
    {
        klhelper::Log(L"no dynamic package size and send ahead supported", klhelper::LogLevelInfo);
        return;
    }
    std::uint32_t packageSize = kInitialPackageSize;
    while (packageSize < totalSize / 100 && packageSize < kPackageSizeBound)
    {
        packageSize *= 2;
    }
    if (packageSize != m_packageSize)
    {
        m_packageSize = packageSize;
        klhelper::Log(klhelper::LogFormat(L"TransmissionControl::SetDynamicChunksByTotalSize: "
                                          L"Using dynamic package size %1%") %
                          packageSize,
                      klhelper::LogLevelInfo);
    }
    std::uint32_t sendAhead = kInitialSendAhead;
    while (std::uint64_t{packageSize} * sendAhead < totalSize / 10 && sendAhead < kSendAheadBound)
    {
        sendAhead *= 2;
    }
    if (sendAhead != m_sendAhead)
    {
        m_sendAhead = sendAhead;
        klhelper::Log(klhelper::LogFormat(L"TransmissionControl::SetDynamicChunksByTotalSize: "
                                          L"Using dynamic sent ahead %1%") %
                          sendAhead,
                      klhelper::LogLevelInfo);
    }
}

}  // namespace kldatatransceiver
