#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/application/windows/HeadlessView.h"

namespace klplatform
{

// The width of one line of UTF-8 text in the headless text measure.
double TextWidth(const std::string& utf8);

// A push button of the view tree: a title, an image, whether it is drawn
// with a bezel, and an action that a click or a press of its title (else its
// tool tip) runs while it is enabled. It prints as
// "Button <title>: <state>, <width>x<height>" (the state from
// DescribeState, for instance "hover", and "disabled"). Main thread; the
// action runs without the tree lock and may change the window.
class ButtonView : public HeadlessView
{
public:
    using Action = std::function<void()>;

    explicit ButtonView(std::string title = "", std::string kind = "Button");

    std::string GetTitle() const;
    void SetTitle(std::string title);
    ImageRef GetImage() const;
    virtual void SetImage(ImageRef image);
    ImageRef GetAlternateImage() const;
    void SetAlternateImage(ImageRef image);
    bool IsBordered() const;
    void SetBordered(bool bordered);
    void SetAction(Action action);
    // "\r": the default button, which Return presses in a desktop view
    // wherever the window's focus is; "\x1b": the one Escape presses.
    void SetKeyEquivalent(std::string key);

    // The size the title and image need: the title's width plus the image's
    // (4 points apart), 12 points of bezel on a bordered button; 32 points
    // high when bordered, else the taller of image and text line.
    virtual std::pair<double, double> FittingSize() const;
    void SizeToFit();

    // Runs the action when enabled; false otherwise.
    virtual bool PerformClick();

    std::optional<std::pair<std::string, std::string>> PrintedLine() const override;
    void Describe(ViewDescription& description) const override;
    bool Act(const ViewAction& action) override;
    bool MouseClicked(const ViewPoint&) override;
    bool PressShown(const std::string& text, PressBy by) override;
    std::vector<std::string> PressableTexts() const override;

protected:
    // What the printed line shows before the size; empty for nothing.
    virtual std::vector<std::string> DescribeState() const { return {}; }
    // The name the button prints and is pressed by: the title, else the
    // tool tip, else the image's name.
    std::string ShownName() const;

private:
    std::string m_title;
    ImageRef m_image;
    ImageRef m_alternateImage;
    bool m_bordered = true;
    std::string m_keyEquivalent;
    Action m_action;
};

}  // namespace klplatform
