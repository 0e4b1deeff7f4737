#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/mainwindow/controls/KLObservableObject.h"
#include "gui/mainwindow/controls/toolbar/KLToolbarItemParameter.h"
#include "platform/application/windows/views/SegmentedView.h"

namespace klgui
{

// The labels of a segmented control that can be hidden, and the menu
// indicator (" ▾") that follows the label of a segment with a menu. It keeps
// each segment's plain label as first given, so that the shown labels can be
// recomputed whenever a flag changes. A copy keeps the labels and flags.
class KLSegmentedCell
{
public:
    bool GetHideLabel() const { return m_hideLabel; }
    bool GetHideMenuIndicator() const { return m_hideMenuIndicator; }
    // True when the value changed (the control then recomputes its labels).
    bool SetHideLabel(bool hide);
    bool SetHideMenuIndicator(bool hide);

    // Stores the label of the segment unless one is stored already; returns
    // the label to show.
    std::string SetLabel(const std::string& label, int segment, bool hasMenu);
    // The plain label stored for the segment; none when none is.
    std::optional<std::string> StoredLabel(int segment) const;
    void ClearHiddenLabels();
    // The display rule: the label as shown with the two flags.
    std::string ToLabelString(const std::string& label, bool hasMenu) const;

private:
    bool m_hideLabel = false;
    bool m_hideMenuIndicator = false;
    std::map<int, std::string> m_hiddenLabels;
};

// The segmented control of the session windows' toolbars: one segment per
// visible item parameter, some labels and enabled states bound to model
// properties. Given a frame narrower than it needs, it drops its labels,
// then its menu indicators, and brings them back when there is room again
// (indicators first). A click on a segment with a menu opens the menu at once
// instead of sending the action. Main thread; bound values change there.
class KLSegmentedControl : public klplatform::SegmentedView
{
public:
    KLSegmentedControl();
    ~KLSegmentedControl() override;

    // A control with the given action, flexible bottom margin, added to
    // `view` above `sibling` (on top without one).
    static std::shared_ptr<KLSegmentedControl> ToolbarInView(
        const std::shared_ptr<klplatform::HeadlessView>& view,
        const std::shared_ptr<klplatform::HeadlessView>& sibling, Action action);

    // The control never takes the keyboard focus.
    bool AcceptsFirstResponder() const { return false; }

    bool GetHideLabel() const;
    void SetHideLabel(bool hide);
    bool GetHideMenuIndicator() const;
    void SetHideMenuIndicator(bool hide);
    KLSegmentedCell GetCell() const;

    void SetItemParameters(KLToolbarItemParameters parameters);
    KLToolbarItemParameters GetItemParameters() const;
    klplatform::ImageRef GetDefaultImage() const;
    klplatform::ImageRef GetAlternateImage() const;

    void SetSegmentCount(int count) override;
    void SetLabel(const std::string& label, int segment) override;
    void SetMenu(std::shared_ptr<klplatform::HeadlessMenu> menu, int segment) override;
    // Also the enabled flag of the first parameter at that position.
    void SetEnabled(bool enabled, int segment) override;
    using SegmentedView::SetEnabled;

    // Takes only the frame's width: the control fits itself to it and keeps
    // its origin.
    void SetFrame(const klplatform::WindowFrame& frame) override;
    void FitToSize(double width);

    // Appends one segment for the parameter.
    void AddSegment(const std::shared_ptr<KLToolbarItemParameter>& parameter);
    // Rebuilds every segment from the item parameters (hidden ones get
    // none), renewing the bindings.
    void Update();
    // The first parameter of that tag takes the menu or hidden flag, and the
    // control rebuilds when that changed it.
    void SetMenuForToolbarSegmentTag(std::shared_ptr<klplatform::HeadlessMenu> menu, int tag);
    void SetHiddenForToolbarSegmentTag(bool hidden, int tag);
    // Stops every binding observation.
    void CleanSelfObservations();
    // How many bindings are observed; tests read it.
    std::size_t ObservationCount() const;

protected:
    bool SendsActionFor(int segment) const override;

private:
    struct Observation
    {
        std::weak_ptr<KLObservableObject> object;
        std::string keyPath;
        KLObservableObject::Token token = 0;
        int segment = 0;
    };
    void UpdateLabels();
    void ApplyBoundValue(const std::string& keyPath, const BoundValue& value, int segment);
    std::shared_ptr<KLToolbarItemParameter> FirstParameterWithTag(int tag) const;

    KLSegmentedCell m_cell;
    KLToolbarItemParameters m_itemParameters;
    klplatform::ImageRef m_defaultImage;
    klplatform::ImageRef m_alternateImage;
    std::vector<Observation> m_observations;
};

// The toolbar's segmented control: flexible margins and width and bottom.
class KLToolbarSegmentedControl : public KLSegmentedControl
{
public:
    static std::shared_ptr<KLToolbarSegmentedControl> ToolbarSegmentedControl();
};

}  // namespace klgui
