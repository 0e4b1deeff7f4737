#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/application/windows/HeadlessView.h"

namespace klplatform
{

// A menu a control opens: a title and its item titles. Controls compare
// menus by identity. The items may be rebuilt on one thread while a view
// prints them on another: they are read and replaced whole, under a lock.
struct HeadlessMenu
{
    HeadlessMenu() = default;
    HeadlessMenu(std::string menuTitle, std::vector<std::string> menuItems);
    HeadlessMenu(const HeadlessMenu& other);
    HeadlessMenu& operator=(const HeadlessMenu&) = delete;

    std::vector<std::string> GetItems() const;
    void SetItems(std::vector<std::string> menuItems);

    std::string title;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_items;
};

// A segmented control of the view tree: segments side by side, each with a
// label, tool tip, image, menu, tag and enabled flag. A click on an enabled
// segment selects it for the moment of the click and sends the action with
// its index, or opens its menu when the control sends no action for it. A
// menu's entries are those of the window's menu of the menu's title, which
// a choice runs. It
// prints as "Segments <name>: [label] [tool tip (disabled)] ..." (each
// segment as shown: its label, else its tool tip, else its image's name).
// Main thread; the action runs without the tree lock.
class SegmentedView : public HeadlessView
{
public:
    using Action = std::function<void(int segment)>;

    explicit SegmentedView(std::string kind = "Segments");

    int GetSegmentCount() const;
    virtual void SetSegmentCount(int count);
    std::string GetLabel(int segment) const;
    virtual void SetLabel(const std::string& label, int segment);
    std::string GetSegmentToolTip(int segment) const;
    void SetSegmentToolTip(const std::string& toolTip, int segment);
    ImageRef GetSegmentImage(int segment) const;
    void SetSegmentImage(const ImageRef& image, int segment);
    std::shared_ptr<HeadlessMenu> GetMenu(int segment) const;
    virtual void SetMenu(std::shared_ptr<HeadlessMenu> menu, int segment);
    int GetTag(int segment) const;
    void SetTag(int tag, int segment);
    virtual bool IsEnabledForSegment(int segment) const;
    virtual void SetEnabled(bool enabled, int segment);
    using HeadlessView::SetEnabled;
    void SetAction(Action action);
    // The label a toolbar shows under a control of one segment that shows
    // only its image (the toolbar item's label); the printed line keeps the
    // segment as it is.
    void SetToolbarLabel(std::string label);
    // The segment whose menu is open after a click; -1 for none.
    int GetOpenMenuSegment() const;
    void CloseMenu();

    // The standard size: each segment 16 points of bezel plus its label's
    // width plus its image's (4 points apart); 24 points high. The origin
    // stays.
    double FittingWidth() const;
    void SizeToFit();

    // A click into segment `segment`: false for a disabled or missing one.
    bool ClickSegment(int segment);
    // The entry `entry` of the segment's menu, chosen: the window's menu of
    // the menu's title runs it (HeadlessWindow::ChooseMenuEntry) and the
    // menu closes. False for a disabled or missing segment, menu or entry.
    bool ChooseFromMenu(int segment, const std::string& entry);

    // What a segment shows: its label, else its tool tip, else its image's
    // name, with " (disabled)" after it when disabled.
    std::string ShownSegment(int segment) const;
    // "[a] [b]": every segment as shown.
    std::string ShownSegments() const;

    std::optional<std::pair<std::string, std::string>> PrintedLine() const override;
    bool MouseClicked(const ViewPoint& point) override;
    bool PressShown(const std::string& text, PressBy by) override;
    std::vector<std::string> PressableTexts() const override;
    void Describe(ViewDescription& description) const override;
    bool Act(const ViewAction& action) override;

protected:
    // Whether a click on the segment sends the action (else it opens the
    // segment's menu).
    virtual bool SendsActionFor(int) const { return true; }

private:
    struct Segment
    {
        std::string label;
        std::string toolTip;
        ImageRef image;
        std::shared_ptr<HeadlessMenu> menu;
        int tag = 0;
        bool enabled = true;
    };
    bool ValidSegment(int segment) const;
    double SegmentWidth(const Segment& segment) const;

    std::vector<Segment> m_segments;
    std::string m_toolbarLabel;
    Action m_action;
    int m_openMenu = -1;
};

}  // namespace klplatform
