#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/mainwindow/colors/KLColor.h"
#include "platform/application/windows/views/ButtonView.h"

namespace klgui
{

// Draws a stretchable picture across a frame: a left cap and a right cap at
// their natural widths against the ends, the middle piece stretched between
// them. A copy holds the same pictures.
class KLThreeImageCell
{
public:
    struct Drawing
    {
        klplatform::WindowFrame left;
        klplatform::WindowFrame middle;
        klplatform::WindowFrame right;
    };

    klplatform::ImageRef leftImage;
    klplatform::ImageRef midImage;
    klplatform::ImageRef rightImage;

    // Where the three pictures go in `frame`, expanded to whole points.
    Drawing DrawInteriorWithFrame(const klplatform::WindowFrame& frame) const;
};

// A borderless push button painted with three-part pictures that follow its
// state: normal, active (switched on), hover (the pointer over the enabled
// button) and pushed in (held down). Its title has a colour of its own, an
// image and the title sit side by side, sizing gives a fixed height and 30
// points of extra width (at least 90), and with a maximum width the title's
// font shrinks by half points until the button fits (not below 8 points).
// Pictures are looked up by name when needed (ProductImageNamed). It
// prints "Button <title>: <look>, <state>, WxH". Main thread.
class KLThreeImageMouseOverButton : public klplatform::ButtonView
{
public:
    enum class Slot
    {
        Left,
        Center,
        Right,
    };
    enum class Look
    {
        Normal,
        Active,
        Hover,
        PushedIn,
    };
    static constexpr double kSystemFontSize = 13;

    // Decoded from the interface file: border off, height 26, the system's
    // text colour. `lookName` prints before the state ("blue"; empty for
    // none).
    explicit KLThreeImageMouseOverButton(std::string title = "", std::string lookName = "");

    // The twelve picture names; setting a normal name fills the slot's unset
    // active, hover and pushed-in names with it.
    std::string GetImageName(Slot slot, Look look) const;
    void SetImageName(Slot slot, Look look, std::string name);

    double GetHeight() const;
    void SetHeight(double height);
    double GetMaximumWidth() const;
    void SetMaximumWidth(double width);
    Color GetTextColor() const;
    void SetTextColor(Color color);
    // The colour the title is drawn in: the text colour when it was last set.
    Color GetTitleColor() const;
    double GetFontSize() const;
    void SetFontSize(double size);
    // 1 on, 0 off.
    int GetState() const;
    void SetState(int state);
    bool IsMouseOver() const;
    void SetMouseOver(bool mouseOver);
    // Held down: the highlight cell paints the background.
    bool IsHighlighted() const;
    void SetHighlighted(bool highlighted);
    void SetImageOnly(bool imageOnly);

    // The cells are made, the highlight cell takes the pushed-in pictures,
    // the title is fitted to the maximum width, and the state's pictures
    // are shown.
    void AwakeFromNib();
    void UpdateImages();
    Look CurrentLook() const;
    KLThreeImageCell GetThreeImageCell() const;
    KLThreeImageCell GetHighlightImageCell() const;

    // The title's width in the button's font.
    double TitleWidth() const;
    std::pair<double, double> FittingSize() const override;
    std::pair<double, double> IntrinsicContentSize() const;
    // Height `height`, width max(90, fitted + 30), shrinking the font for a
    // maximum width.
    void SizeToFitButton();

    struct Drawing
    {
        bool highlightCell = false;
        KLThreeImageCell::Drawing background;
        std::optional<klplatform::WindowFrame> imageRect;
        std::optional<klplatform::WindowFrame> titleRect;
    };
    Drawing DrawRect() const;

    void SetTitle(std::string title);
    void SetEnabled(bool enabled) override;
    void SetHidden(bool hidden) override;
    void MouseEntered() override;
    void MouseExited() override;

protected:
    std::vector<std::string> DescribeState() const override;

private:
    std::string& NameSlot(Slot slot, Look look);
    const std::string& NameSlot(Slot slot, Look look) const;

    std::string m_lookName;
    std::string m_names[3][4];
    double m_height = 26;
    double m_maximumWidth = 0;
    Color m_textColor;
    Color m_titleColor;
    double m_fontSize = kSystemFontSize;
    int m_state = 0;
    bool m_mouseOver = false;
    bool m_highlighted = false;
    bool m_imageOnly = false;
    bool m_awake = false;
    KLThreeImageCell m_threeImageCell;
    KLThreeImageCell m_highlightImageCell;
};

// The two ready-made looks.
std::shared_ptr<KLThreeImageMouseOverButton> MakeKLBlueButton(std::string title);
std::shared_ptr<KLThreeImageMouseOverButton> MakeKLGreyButton(std::string title);

}  // namespace klgui
