#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/files/FileStream.h"
#include "datatransfer/transceiver/transmission/items/ITransmissionData.h"

namespace kldatatransceiver
{

// A source of files: one item per file, by index. Runs on the transmitter's
// thread (see ITransmissionData).
//
// A selected item whose file is missing or cannot be opened reads as a
// failure (ReadFailed), so that the partner learns of the read error rather
// than receiving a complete empty file.
class NSFileHandleStream : public UnbundledTransmissionData
{
public:
    // The i-th path (UTF-8 after conversion) becomes item i.
    explicit NSFileHandleStream(const std::vector<std::wstring>& paths);
    explicit NSFileHandleStream(std::map<std::uint32_t, std::string> items);

    void SelectItem(std::uint32_t index) override;
    void Rewind() override;
    ReadStatus Read(std::uint8_t* destination, std::uint32_t maximum,
                    std::uint32_t& length) override;

private:
    const std::map<std::uint32_t, std::string> m_items;
    klhelper::FileStream m_file;
    bool m_selected = false;
};

}  // namespace kldatatransceiver
