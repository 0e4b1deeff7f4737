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
const char* const KLColorWidgetVideoClearColor = "KLColorWidgetVideoClearColor";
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
                 Color{KLColorWidgetVideoClearColor, 0x1e, 0x1e, 0x1e},
                 // The support module's texts, header and ID, plain and customised.
                 Color{"KLColorTextColor", 0x33, 0x33, 0x33},
                 Color{"KLColorDefaultWindowBackgroundColor", 0xec, 0xec, 0xec},
                 Color{"KLModuleHeaderTextColor", 0xff, 0xff, 0xff},
                 Color{"KLModuleCustomHeaderTextColor", 0x33, 0x33, 0x33},
                 Color{"KLModuleHeaderBoxBackgoundColor", 0x0e, 0x6e, 0xce},
                 Color{"KLModuleCustomHeaderBoxBackgoundColor", 0xf7, 0xf7, 0xf7},
                 Color{"KLModuleHeaderBoxBorderColor", 0x0b, 0x58, 0xa5},
                 Color{"KLModuleCustomHeaderBoxBorderColor", 0xc8, 0xc8, 0xc8},
                 Color{"KLModuleIDColor", 0x0e, 0x6e, 0xce},
                 Color{"KLModuleCustomIDColor", 0x33, 0x33, 0x33},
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

std::optional<Color> KLColor::ColorWithHexBGR(const std::wstring& text)
{
    std::wstring digits = text;
    if (!digits.empty() && digits[0] == L'#')
    {
        digits.erase(0, 1);
    }
    else if (digits.size() > 2 && digits[0] == L'0' && (digits[1] == L'x' || digits[1] == L'X'))
    {
        digits.erase(0, 2);
    }
    if (digits.size() != 6)
    {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const wchar_t c : digits)
    {
        unsigned digit = 0;
        if (c >= L'0' && c <= L'9')
        {
            digit = static_cast<unsigned>(c - L'0');
        }
        else if (c >= L'a' && c <= L'f')
        {
            digit = static_cast<unsigned>(c - L'a' + 10);
        }
        else if (c >= L'A' && c <= L'F')
        {
            digit = static_cast<unsigned>(c - L'A' + 10);
        }
        else
        {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    Color color;
    color.blue = static_cast<std::uint8_t>(value >> 16);
    color.green = static_cast<std::uint8_t>(value >> 8);
    color.red = static_cast<std::uint8_t>(value);
    return color;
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
