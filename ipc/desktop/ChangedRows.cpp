/*
 * Brings one area of a 4-byte-per-pixel picture up to date row by row and reports the rows it
 * copied as full-width runs. Neighbouring changed rows are merged into one area.
 */
#include "ipc/desktop/ChangedRows.h"

#include <cstring>

namespace klshared
{

std::vector<klplatform::ScreenArea> CopyChangedRows(std::uint8_t* target, std::size_t targetStride,
                                                    const std::uint8_t* source,
                                                    std::size_t sourceStride,
                                                    const klplatform::ScreenArea& area, bool exact)
{
    std::vector<klplatform::ScreenArea> runs;
    if (area.IsEmpty())
    {
        return runs;
    }
    const std::size_t bytes = static_cast<std::size_t>(area.right - area.left) * 4;
    const std::size_t offset = static_cast<std::size_t>(area.left) * 4;
    // -1 means that no run is open; otherwise this is the first row of the open run.
    std::int32_t runTop = -1;
    for (std::int32_t row = area.top; row < area.bottom; ++row)
    {
        std::uint8_t* to = target + static_cast<std::size_t>(row) * targetStride + offset;
        const std::uint8_t* from = source + static_cast<std::size_t>(row) * sourceStride + offset;
        // With `exact` the comparison is skipped, so every row is copied and the whole area comes
        // back as one run.
        const bool differs = exact || std::memcmp(to, from, bytes) != 0;
        if (differs)
        {
            std::memcpy(to, from, bytes);
            if (runTop < 0)
            {
                runTop = row;
            }
        }
        else if (runTop >= 0)
        {
            // The bottom is exclusive: if only rows 11 and 12 of 10 to 15 differ, row 13 closes
            // the run as 11 to 13.
            runs.push_back(klplatform::ScreenArea{area.left, runTop, area.right, row});
            runTop = -1;
        }
    }
    // A run that reaches the last row has no unchanged row after it to close it.
    if (runTop >= 0)
    {
        runs.push_back(klplatform::ScreenArea{area.left, runTop, area.right, area.bottom});
    }
    return runs;
}

}  // namespace klshared
