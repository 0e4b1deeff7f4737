#include "datatransfer/transceiver/transmission/items/NSFileHandleStream.h"

#include <ios>

#include "core/text/TextConversion.h"

namespace kldatatransceiver
{

namespace
{

std::map<std::uint32_t, std::string> ItemsFromPaths(const std::vector<std::wstring>& paths)
{
    std::map<std::uint32_t, std::string> items;
    for (std::size_t index = 0; index < paths.size(); ++index)
    {
        items.emplace(static_cast<std::uint32_t>(index), klhelper::WStringToUtf8(paths[index]));
    }
    return items;
}

}  // namespace

NSFileHandleStream::NSFileHandleStream(const std::vector<std::wstring>& paths)
    : m_items(ItemsFromPaths(paths))
{
}

NSFileHandleStream::NSFileHandleStream(std::map<std::uint32_t, std::string> items)
    : m_items(std::move(items))
{
}

void NSFileHandleStream::SelectItem(std::uint32_t index)
{
    m_file.Close();
    m_selected = true;
    const auto item = m_items.find(index);
    if (item != m_items.end())
    {
        m_file.Open(item->second, std::ios_base::in | std::ios_base::binary);
    }
}

void NSFileHandleStream::Rewind()
{
    m_file.Close();
    m_selected = false;
}

ITransmissionData::ReadStatus NSFileHandleStream::Read(std::uint8_t* destination,
                                                       std::uint32_t maximum, std::uint32_t& length)
{
    length = 0;
    if (!m_file.IsOpen())
    {
        return m_selected ? ReadFailed : ReadOk;
    }
    const std::int64_t read = m_file.Read(destination, maximum);
    if (read < 0)
    {
        return ReadFailed;
    }
    length = static_cast<std::uint32_t>(read);
    return ReadOk;
}

}  // namespace kldatatransceiver
