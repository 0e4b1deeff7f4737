#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/desktop/ScreenAreas.h"

namespace klshared
{

// Copies the rows [top, bottom) of the columns [left, right) of a 32-bit
// picture (`source`, rows `sourceStride` bytes apart) into the same place
// of `target` and answers the runs of rows that changed, each as wide as
// the columns. With `exact` (the area is known to have changed) every row
// is copied and counts; else each row is compared first and only those
// that differ are copied and count, so that what looks at the changes
// afterwards looks at those alone. Rows that lie back to back in both
// pictures are copied in one piece.
std::vector<klplatform::ScreenArea> CopyChangedRows(std::uint8_t* target, std::size_t targetStride,
                                                    const std::uint8_t* source,
                                                    std::size_t sourceStride,
                                                    const klplatform::ScreenArea& area, bool exact);

}  // namespace klshared
