#include "datatransfer/gui/FileTableEntry.h"

#include <algorithm>
#include <ctime>
#include <cwctype>

#include "app/text/TranslateStringID.h"
#include "core/files/FileManagerHelpers.h"
#include "core/text/TextConversion.h"

namespace klgui
{
namespace
{
int CaseInsensitiveCompare(const std::wstring& a, const std::wstring& b)
{
    const std::size_t length = std::min(a.size(), b.size());
    for (std::size_t index = 0; index < length; ++index)
    {
        const std::wint_t left = std::towlower(static_cast<std::wint_t>(a[index]));
        const std::wint_t right = std::towlower(static_cast<std::wint_t>(b[index]));
        if (left != right)
        {
            return left < right ? -1 : 1;
        }
    }
    if (a.size() != b.size())
    {
        return a.size() < b.size() ? -1 : 1;
    }
    // Names that differ only in case still have one order.
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

template <typename Value>
int ValueCompare(const Value& a, const Value& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
}  // namespace

FileTableEntry FileTableEntry::NavigateUpwardsEntry()
{
    FileTableEntry entry;
    entry.name = L"..";
    entry.type = TranslateStringID(L"IDS_FT_STRING_FOLDER");
    entry.directory = true;
    return entry;
}

std::string FileTableEntry::Text() const
{
    return klhelper::WStringToUtf8(name) + " | " + klhelper::WStringToUtf8(type) + " | " +
           SizeText() + " | " + DateText();
}

std::string FileTableEntry::SizeText() const
{
    if (!hasSize)
    {
        return std::string();
    }
    return klhelper::WStringToUtf8(klhelper::CFileManager::FormatFileSize(
        size, 0, klhelper::CFileManager::kNoDigitLimit, 1024, false));
}

std::string FileTableEntry::DateText() const
{
    if (modified == 0)
    {
        return std::string();
    }
    const std::time_t seconds = static_cast<std::time_t>(modified);
    std::tm local{};
    localtime_r(&seconds, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local);
    return date;
}

int FileTableSortDescriptor::Compare(const FileTableEntry& a, const FileTableEntry& b) const
{
    const bool upA = a.IsNavigateUpwardsEntry();
    const bool upB = b.IsNavigateUpwardsEntry();
    if (upA || upB)
    {
        return upA == upB ? 0 : (upA ? -1 : 1);
    }
    int order = 0;
    switch (key)
    {
        case Name:
            order = CaseInsensitiveCompare(a.name, b.name);
            break;
        case Type:
            order = CaseInsensitiveCompare(a.type, b.type);
            break;
        case Size:
            // A row without a size (a folder) is the smallest.
            order = ValueCompare(a.hasSize ? a.size + 1 : 0, b.hasSize ? b.size + 1 : 0);
            break;
        case ModificationDate:
            order = ValueCompare(a.modified, b.modified);
            break;
    }
    return ascending ? order : -order;
}

std::vector<FileTableSortDescriptor> FileTableSortDescriptor::DefaultOrder()
{
    return {{Name, true}, {Type, true}, {Size, true}, {ModificationDate, true}};
}

void FileTableSortDescriptor::Sort(std::vector<FileTableEntry>& rows,
                                   const std::vector<FileTableSortDescriptor>& descriptors)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [&descriptors](const FileTableEntry& a, const FileTableEntry& b)
                     {
                         for (const auto& descriptor : descriptors)
                         {
                             const int order = descriptor.Compare(a, b);
                             if (order != 0)
                             {
                                 return order < 0;
                             }
                         }
                         return false;
                     });
}

}  // namespace klgui
