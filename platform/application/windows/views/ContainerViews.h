#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klplatform
{

// Views that arrange other views. They print nothing of their own; their
// subviews print in their order. Main thread for changes; any thread reads.

// Lays its subviews out one after the other, vertically or horizontally,
// with a spacing, each with an alignment across the axis. A desktop view
// lays them out; the model keeps no frames for them.
class StackView : public HeadlessView
{
public:
    explicit StackView(StackAxis axis = StackAxis::Vertical, double spacing = 8,
                       std::string name = "");

    // Adds `view` after the others with its alignment across the axis;
    // along a row, one that `takesRoomLeft` grows into the room its
    // neighbours leave (and the views after it keep to the row's end).
    void AddArranged(const std::shared_ptr<HeadlessView>& view,
                     ViewAlignment alignment = ViewAlignment::Leading, bool takesRoomLeft = false);
    void SetSpacing(double spacing);

    void Describe(ViewDescription& description) const override;

private:
    StackAxis m_axis;
    double m_spacing;
    std::map<const HeadlessView*, ViewAlignment> m_alignments;
    std::set<const HeadlessView*> m_takingRoomLeft;
};

// Two or more panes side by side or above each other, with dividers the
// person drags.
class SplitView : public HeadlessView
{
public:
    explicit SplitView(StackAxis axis = StackAxis::Horizontal, std::string name = "");
    void Describe(ViewDescription& description) const override;

    // The least the panes before and after a divider keep along the axis
    // (points; 0: no limit), as the Qt view keeps them as the panes'
    // minimum sizes.
    void SetPaneMinimums(double leading, double trailing);
    // Where a divider dragged to `proposed` (points from the split's start
    // along its axis) stays in a split `extent` points long: the leading
    // minimum wins where both cannot be kept.
    double ConstrainDivider(double proposed, double extent) const;

private:
    StackAxis m_axis;
    double m_minimumLeading = 0;
    double m_minimumTrailing = 0;
};

// Its one subview scrolls inside it.
class ScrollAreaView : public HeadlessView
{
public:
    explicit ScrollAreaView(std::string name = "");
    void Describe(ViewDescription& description) const override;
};

// One subview per tab, the chosen one shown; a choice runs the handler.
// Prints "<name>: [A] [B (chosen)]" when named.
class TabView : public HeadlessView
{
public:
    using ChoiceHandler = std::function<void(int tab)>;

    explicit TabView(std::string name = "");

    void AddTab(std::string title, const std::shared_ptr<HeadlessView>& view);
    int GetChosenTab() const;
    void ChooseTab(int tab);
    void SetChoiceHandler(ChoiceHandler handler);

    void Describe(ViewDescription& description) const override;
    bool Act(const ViewAction& action) override;
    std::optional<std::pair<std::string, std::string>> PrintedLine() const override;
    // The line, then only the chosen tab's views.
    void AppendPrintedLines(std::vector<std::pair<std::string, std::string>>& lines) const override;

private:
    std::vector<std::string> m_titles;
    int m_chosen = -1;
    ChoiceHandler m_handler;
};

// Where the window's live picture (a remote screen) is shown.
class PictureSlotView : public HeadlessView
{
public:
    PictureSlotView();
    void Describe(ViewDescription& description) const override;
};

// An empty strip that shows nothing and tells its handler when the pointer
// enters it (a desktop view's pointer or a `move` line): the edge of a
// full-screen window that brings its toolbar back. The handler runs on the
// main thread without the tree lock.
class PointerAreaView : public HeadlessView
{
public:
    explicit PointerAreaView(std::function<void()> entered);
    void MouseEntered() override;

private:
    const std::function<void()> m_entered;
};

}  // namespace klplatform
