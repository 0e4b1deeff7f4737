#pragma once

#include <cstdint>
#include <string>

#include "datatransfer/transceiver/LegacyFileInfo.h"

namespace kldatatransceiver
{

// The item-oriented read side of a transmission: a source offers items by
// index; the transmitter selects one and reads it in packages.
//
// Everything except GetTotalSize runs on the transmitter's thread, one
// thread per source; GetTotalSize is asked on the thread that hands the
// source to the transmitter.
class ITransmissionData
{
public:
    // Results of Read.
    enum ReadStatus : std::uint32_t
    {
        ReadAborted = 0,
        ReadFailed = 1,
        // A length below the maximum, 0 included, ends the item.
        ReadOk = 2,
    };

    static constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};

    virtual ~ITransmissionData() = default;

    virtual void Open() = 0;
    virtual void Close() = 0;
    // Makes the item current and restarts reading it.
    virtual void SelectItem(std::uint32_t index) = 0;
    // Items offered for bundling; 0 when the source does not bundle.
    virtual std::uint32_t GetItemCount() = 0;
    virtual void StoreCopy(const std::wstring& path) = 0;
    // 0 when not known.
    virtual std::uint64_t GetTotalSize() = 0;
    // Size of the current item; kUnknownSize when not known.
    virtual std::uint64_t GetItemSize() = 0;
    virtual LegacyFileInfo GetFileInfo() = 0;
    // Forgets the reading state.
    virtual void Rewind() = 0;
    virtual ReadStatus Read(std::uint8_t* destination, std::uint32_t maximum,
                            std::uint32_t& length) = 0;
    virtual bool SupportsBundling() = 0;
};

// A source of items whose sizes it does not know and that it does not
// bundle; opening, closing and storing copies do nothing unless overridden.
class UnbundledTransmissionData : public ITransmissionData
{
public:
    void Open() override {}
    void Close() override {}
    void SelectItem(std::uint32_t) override {}
    std::uint32_t GetItemCount() override { return 0; }
    void StoreCopy(const std::wstring&) override {}
    std::uint64_t GetTotalSize() override { return 0; }
    std::uint64_t GetItemSize() override { return kUnknownSize; }
    LegacyFileInfo GetFileInfo() override { return LegacyFileInfo(); }
    bool SupportsBundling() override { return false; }
};

}  // namespace kldatatransceiver
