#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace klgui
{

// A colour of the interface, with the name it is registered under.
struct Color
{
    std::string name;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    bool operator==(const Color& other) const
    {
        return name == other.name && red == other.red && green == other.green &&
               blue == other.blue && alpha == other.alpha;
    }
    bool operator!=(const Color& other) const { return !(*this == other); }
};

// The interface framework's named colours. The names are the framework's
// exported constants (the status colours are spelled "Staus" there).
extern const char* const KLColorStausOKColor;
extern const char* const KLColorStausTryColor;
extern const char* const KLColorStausFailedColor;
extern const char* const KLColorBuddyListMouseOverFillColor;
extern const char* const KLColorBuddyListMouseOverBorderColor;
extern const char* const KLColorBuddyListArrowBorderColor;
extern const char* const KLColorApplicationSelectionBackgroundColor;
extern const char* const KLColorApplicationSelectionColor;
// Behind the frames of a video view.
extern const char* const KLColorWidgetVideoClearColor;
// The name of a coloured view's colour binding.
extern const char* const KLColorBinding;

class KLColor
{
public:
    // The colour registered under the name; none for an unknown name.
    static std::optional<Color> ColorWithName(const std::string& name);
    // A colour written as six hexadecimal digits in blue, green, red order
    // ("FF0000" is blue), with an optional "#" or "0x" before them; none for
    // any other text.
    static std::optional<Color> ColorWithHexBGR(const std::wstring& text);
};

// A view that fills itself with one colour, or shows nothing without one.
// Its colour is bound (KLColorBinding) to an owner's property: the owner
// pushes every change. Any thread.
class KLColoredView
{
public:
    void SetColor(std::optional<Color> color);
    std::optional<Color> GetColor() const;
    // Whether a binding is in place; an unbound view keeps its colour.
    void Bind();
    void Unbind();
    bool IsBound() const;

private:
    mutable std::mutex m_mutex;
    std::optional<Color> m_color;
    bool m_bound = false;
};

}  // namespace klgui
