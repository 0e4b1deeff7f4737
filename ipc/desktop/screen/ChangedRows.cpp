#include "ipc/desktop/screen/ChangedRows.h"

#include <cstring>

namespace klshared
{

namespace
{

// Copies the rows [top, bottom) of the area: where both pictures' rows lie
// back to back (the area spans whole rows of both) in one copy, which the C
// library streams past the caches for a whole picture, else row by row.
void CopyRows(std::uint8_t* target, std::size_t targetStride, const std::uint8_t* source,
              std::size_t sourceStride, std::size_t offset, std::size_t bytes, std::int32_t top,
              std::int32_t bottom)
{
    std::uint8_t* to = target + static_cast<std::size_t>(top) * targetStride + offset;
    const std::uint8_t* from = source + static_cast<std::size_t>(top) * sourceStride + offset;
    if (bytes == targetStride && bytes == sourceStride)
    {
        std::memcpy(to, from, bytes * static_cast<std::size_t>(bottom - top));
        return;
    }
    for (std::int32_t row = top; row < bottom; ++row, to += targetStride, from += sourceStride)
    {
        std::memcpy(to, from, bytes);
    }
}

}  // namespace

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
    if (exact)
    {
        runs.push_back(area);
    }
    else
    {
        // The runs first, then their copies: a row that differs does so
        // near its start when much changed, so finding it costs little, and
        // a run is copied whole.
        std::int32_t runTop = -1;
        for (std::int32_t row = area.top; row <= area.bottom; ++row)
        {
            const bool differs =
                row < area.bottom &&
                std::memcmp(target + static_cast<std::size_t>(row) * targetStride + offset,
                            source + static_cast<std::size_t>(row) * sourceStride + offset,
                            bytes) != 0;
            if (differs && runTop < 0)
            {
                runTop = row;
            }
            else if (!differs && runTop >= 0)
            {
                runs.push_back(klplatform::ScreenArea{area.left, runTop, area.right, row});
                runTop = -1;
            }
        }
    }
    for (const klplatform::ScreenArea& run : runs)
    {
        CopyRows(target, targetStride, source, sourceStride, offset, bytes, run.top, run.bottom);
    }
    return runs;
}

}  // namespace klshared
