/*
 * Compares account and address, testing that both addresses exist before either optional is
 * dereferenced.
 */
#include "gui/widgets/video/tiles/KLWidgetVideoAccountPictureData.h"

namespace klgui
{

bool KLWidgetVideoAccountPictureData::IsEqualToAccountPictureData(
    const KLWidgetVideoAccountPictureData& other) const
{
    return accountId == other.accountId && baseURL && other.baseURL && *baseURL == *other.baseURL;
}

}  // namespace klgui
