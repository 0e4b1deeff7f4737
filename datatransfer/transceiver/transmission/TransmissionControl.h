#pragma once

#include <atomic>
#include <cstdint>

namespace kldatatransceiver
{

// The tuning values of one transmission: package size, send-ahead count and
// the bundling switch. Shared between the owner of a transmission and its
// transmitter; each value is read and written whole (atomically), so any
// thread may call.
class TransmissionControl
{
public:
    static constexpr std::uint32_t kInitialPackageSize = 32255;
    static constexpr std::uint32_t kInitialSendAhead = 15;

    enum Mode : std::uint32_t
    {
        ModeFileStream = 1,  // the stream instance's file transmissions
        ModeDataStream = 2,  // data senders and receivers
    };

    // Bundling is switched on when the partner supports dynamic features.
    TransmissionControl(std::uint32_t mode, std::uint32_t partnerVersion);

    // Dynamic features: only with a partner of version 2 or later and in
    // data-stream mode. Without them the setters log and keep the value.
    bool SupportsDynamicFeatures() const;

    void SetBundling(std::uint32_t bundling);
    void SetSendAhead(std::uint32_t sendAhead);
    void SetPackageSize(std::uint32_t packageSize);
    std::uint32_t GetBundling() const { return m_bundling; }
    std::uint32_t GetSendAhead() const { return m_sendAhead; }
    std::uint32_t GetPackageSize() const { return m_packageSize; }

    // Scales package size (32255 doubled while below total / 100 and below
    // 523776, so at most 32 × 32255) and send-ahead (15 doubled while
    // package size × send-ahead is below total / 10 and send-ahead below 64)
    // with the total size. A total of 0 keeps the initial values.
    void SetDynamicChunksByTotalSize(std::uint64_t totalSize);

    // How long the receiving side waits for further data, in milliseconds.
    static std::uint32_t GetReceiveTimeout() { return 60000; }

private:
    const std::uint32_t m_mode;
    const std::uint32_t m_partnerVersion;
    std::atomic<std::uint32_t> m_bundling{0};
    std::atomic<std::uint32_t> m_sendAhead{kInitialSendAhead};
    std::atomic<std::uint32_t> m_packageSize{kInitialPackageSize};
};

}  // namespace kldatatransceiver
