#include "gui/mainwindow/colors/KLColor.h"

#include "core/text/HexText.h"
#include "platform/application/windows/NamedColours.h"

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
    // The one table of named colours is the window layer's catalogue, which
    // the desktop view draws from; the interface takes its light values.
    const auto colour = klplatform::FindCatalogueColour(name);
    if (!colour)
    {
        return std::nullopt;
    }
    return Color{colour->name, colour->light.red, colour->light.green, colour->light.blue,
                 colour->light.alpha};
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
        const int digit = klhelper::HexDigitValue(c);
        if (digit < 0)
        {
            return std::nullopt;
        }
        value = value * 16 + static_cast<unsigned>(digit);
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
