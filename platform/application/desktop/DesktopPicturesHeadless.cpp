#include <map>
#include <mutex>

#include "platform/application/desktop/DesktopPictures.h"
#include "platform/application/desktop/Displays.h"
#include "platform/application/windows/WindowPrinter.h"

namespace klplatform
{
namespace
{

struct PictureState
{
    std::mutex mutex;
    std::map<std::uint32_t, DesktopPicture> pictures;
};

PictureState& Pictures()
{
    static PictureState state;
    return state;
}

bool IsOnline(std::uint32_t displayID)
{
    return GetDisplayDescription(displayID).has_value();
}

}  // namespace

std::optional<DesktopPicture> GetDesktopPicture(std::uint32_t displayID)
{
    if (!IsOnline(displayID))
    {
        return std::nullopt;
    }
    PictureState& state = Pictures();
    std::lock_guard<std::mutex> lock(state.mutex);
    const auto found = state.pictures.find(displayID);
    return found != state.pictures.end() ? found->second : DesktopPicture{};
}

bool SetDesktopPicture(std::uint32_t displayID, const DesktopPicture& picture)
{
    if (!IsOnline(displayID))
    {
        return false;
    }
    {
        PictureState& state = Pictures();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.pictures[displayID] = picture;
    }
    PrintDesktopPicture(displayID, picture.url);
    return true;
}

}  // namespace klplatform
