#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace klgui
{

// One row of a file table of the file-transfer window: a file, a folder, a
// root of the folder tree (a volume or drive) or the ".." row that leads one
// folder up. Roots are neither deleted nor transferred.
struct FileTableEntry
{
    std::wstring name;
    std::wstring type;  // "File", the localised folder text, "SpecialFolder", "Root"
    bool directory = false;
    bool root = false;
    bool hasSize = false;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // Unix seconds; 0 for none

    // The ".." row: a folder without size or date, typed as a folder.
    static FileTableEntry NavigateUpwardsEntry();
    bool IsNavigateUpwardsEntry() const { return name == L".."; }
    // "name | type | size | date"; size and date empty where a row has none.
    std::string Text() const;
    // The size as the tables show it ("8.00 MB"); empty without a size.
    std::string SizeText() const;
    // The local date and time ("2024-05-01 13:07"); empty without a date.
    std::string DateText() const;
};

// A sort key of the file tables. Whatever the key and direction, the ".."
// row comes first and two ".." rows are equal; otherwise rows compare by the
// key alone (names and types without regard to case), so folders and files
// are not separated.
struct FileTableSortDescriptor
{
    enum Key
    {
        Name,
        Type,
        Size,
        ModificationDate
    };

    Key key = Name;
    bool ascending = true;

    // Negative when `a` comes first, 0 when equal, positive otherwise.
    int Compare(const FileTableEntry& a, const FileTableEntry& b) const;

    // The order both tables start with: name, type, size, date, ascending.
    static std::vector<FileTableSortDescriptor> DefaultOrder();
    // Sorts by the descriptors in turn, the first deciding; equal rows keep
    // their order.
    static void Sort(std::vector<FileTableEntry>& rows,
                     const std::vector<FileTableSortDescriptor>& descriptors);
};

}  // namespace klgui
