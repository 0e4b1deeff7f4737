#include "gui/mainwindow/colors/KLColor.h"

#include <map>

namespace klgui
{

const char* const KLColorStausOKColor = "KLColorStausOKColor";
const char* const KLColorStausTryColor = "KLColorStausTryColor";
const char* const KLColorStausFailedColor = "KLColorStausFailedColor";
const char* const KLColorBuddyListMouseOverFillColor = "KLColorBuddyListMouseOverFillColor";
const char* const KLColorBuddyListMouseOverBorderColor = "KLColorBuddyListMouseOverBorderColor";
const char* const KLColorBuddyListArrowBorderColor = "KLColorBuddyListArrowBorderColor";
const char* const KLColorApplicationSelectionBackgroundColor =
    "KLColorApplicationSelectionBackgroundColor";
const char* const KLColorApplicationSelectionColor = "KLColorApplicationSelectionColor";
const char* const KLColorBinding = "KLColorBinding";

std::optional<Color> KLColor::ColorWithName(const std::string& name)
{
    static const std::map<std::string, Color> kColors = []
    {
        std::map<std::string, Color> colors;
        for (const Color& color : {
                 Color{KLColorStausOKColor, 0x2e, 0xb8, 0x4b},
                 Color{KLColorStausTryColor, 0xf2, 0xb7, 0x05},
                 Color{KLColorStausFailedColor, 0xd9, 0x30, 0x25},
                 Color{KLColorBuddyListMouseOverFillColor, 0xe8, 0xf0, 0xfb},
                 Color{KLColorBuddyListMouseOverBorderColor, 0xa7, 0xc1, 0xe6},
                 Color{KLColorBuddyListArrowBorderColor, 0x8a, 0x8a, 0x8a},
                 Color{KLColorApplicationSelectionBackgroundColor, 0xff, 0xff, 0xff, 0x1a},
                 Color{KLColorApplicationSelectionColor, 0x1d, 0x6f, 0xd6},
             })
        {
            colors.emplace(color.name, color);
        }
        return colors;
    }();
    const auto found = kColors.find(name);
    if (found == kColors.end())
    {
        return std::nullopt;
    }
    return found->second;
}

void KLColoredView::SetColor(std::optional<Color> color)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_color = std::move(color);
}

std::optional<Color> KLColoredView::GetColor() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_color;
}

void KLColoredView::Bind()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bound = true;
}

void KLColoredView::Unbind()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bound = false;
}

bool KLColoredView::IsBound() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bound;
}

}  // namespace klgui
