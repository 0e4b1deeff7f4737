/*
 * Resolves picture names to image references, through a replaceable lookup function if one is set
 * and otherwise by a linear search of a fixed table. The lookup is process-wide state guarded by a
 * mutex.
 */
#include "gui/mainwindow/controls/ProductImages.h"

#include <mutex>

namespace klgui
{
namespace
{

struct NamedPicture
{
    const char* name;
    double width;
    double height;
};

// The pictures of the application's resources that the controls draw.
constexpr NamedPicture kNamedPictures[] = {
    {"buddy_background_stretch", 16, 256}, {"control_footer", 16, 30},
    {"blue_button_edge", 6, 32},           {"blue_button_center", 1, 32},
    {"blue_button_edge_click", 6, 32},     {"blue_button_center_click", 1, 32},
    {"blue_button_edge_mouseover", 6, 32}, {"blue_button_center_mouseover", 1, 32},
    {"grey_button_edge", 6, 26},           {"grey_button_center", 1, 26},
    {"grey_button_edge_push_in", 6, 26},   {"grey_button_center_push_in", 1, 26},
    {"grey_button_edge_mouseover", 6, 26}, {"grey_button_center_mouseover", 1, 26},
};

std::mutex& ImageLookupMutex()
{
    static std::mutex mutex;
    return mutex;
}

ProductImageLookup& Lookup()
{
    static ProductImageLookup lookup;
    return lookup;
}

}  // namespace

klplatform::ImageRef ProductImageNamed(const std::string& name)
{
    ProductImageLookup lookup;
    {
        std::lock_guard<std::mutex> lock(ImageLookupMutex());
        // The function is copied under the mutex and called after its release, so a slow lookup
        // blocks no other thread and one that itself calls SetProductImageLookup does not
        // deadlock. A lookup that is set replaces the table entirely; names it does not know are
        // not searched there.
        lookup = Lookup();
    }
    if (lookup)
    {
        return lookup(name);
    }
    for (const auto& picture : kNamedPictures)
    {
        if (name == picture.name)
        {
            return {name, picture.width, picture.height};
        }
    }
    return {};
}

void SetProductImageLookup(ProductImageLookup lookup)
{
    std::lock_guard<std::mutex> lock(ImageLookupMutex());
    Lookup() = std::move(lookup);
}

}  // namespace klgui
