#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/files/FileStream.h"
#include "datatransfer/transceiver/transmission/ITransmissionData.h"

namespace kldatatransceiver
{

// A source of files: one item per file, by index. Runs on the transmitter's
// thread (see ITransmissionData).
//
// A selected item whose file is missing or cannot be opened reads as a
// failure (ReadFailed), so that the partner learns of the read error rather
// than receiving a complete empty file.
class NSFileHandleStream : public ITransmissionData
{
public:
    // The i-th path (UTF-8 after conversion) becomes item i.
    explicit NSFileHandleStream(const std::vector<std::wstring>& paths);
    explicit NSFileHandleStream(std::map<std::uint32_t, std::string> items);

    void Open() override {}
    void Close() override {}
    void SelectItem(std::uint32_t index) override;
    std::uint32_t GetItemCount() override { return 0; }
    void StoreCopy(const std::wstring&) override {}
    std::uint64_t GetTotalSize() override { return 0; }
    std::uint64_t GetItemSize() override { return kUnknownSize; }
    LegacyFileInfo GetFileInfo() override { return LegacyFileInfo(); }
    void Rewind() override;
    ReadStatus Read(std::uint8_t* destination, std::uint32_t maximum,
                    std::uint32_t& length) override;
    bool SupportsBundling() override { return false; }

private:
    const std::map<std::uint32_t, std::string> m_items;
    klhelper::FileStream m_file;
    bool m_selected = false;
};

}  // namespace kldatatransceiver
