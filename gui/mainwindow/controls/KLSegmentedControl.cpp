#include "gui/mainwindow/controls/KLSegmentedControl.h"

namespace klgui
{

using klplatform::HeadlessMenu;
using klplatform::WindowFrame;

namespace
{
constexpr const char* kMenuIndicator = "\xe2\x96\xbe";
}  // namespace

bool KLSegmentedCell::SetHideLabel(bool hide)
{
    if (m_hideLabel == hide)
    {
        return false;
    }
    m_hideLabel = hide;
    return true;
}

bool KLSegmentedCell::SetHideMenuIndicator(bool hide)
{
    if (m_hideMenuIndicator == hide)
    {
        return false;
    }
    m_hideMenuIndicator = hide;
    return true;
}

std::string KLSegmentedCell::SetLabel(const std::string& label, int segment, bool hasMenu)
{
    // The first label stays: a shown (decorated) label given again must not
    // replace the plain one.
    m_hiddenLabels.emplace(segment, label);
    return ToLabelString(label, hasMenu);
}

std::optional<std::string> KLSegmentedCell::StoredLabel(int segment) const
{
    const auto found = m_hiddenLabels.find(segment);
    if (found == m_hiddenLabels.end())
    {
        return std::nullopt;
    }
    return found->second;
}

void KLSegmentedCell::ClearHiddenLabels()
{
    m_hiddenLabels.clear();
}

std::string KLSegmentedCell::ToLabelString(const std::string& label, bool hasMenu) const
{
    if (m_hideLabel && m_hideMenuIndicator)
    {
        return "";
    }
    if (m_hideMenuIndicator)
    {
        return label;
    }
    if (hasMenu)
    {
        return m_hideLabel ? kMenuIndicator : label + " " + kMenuIndicator;
    }
    return m_hideLabel ? "" : label;
}

KLSegmentedControl::KLSegmentedControl() : SegmentedView("Segments") {}

KLSegmentedControl::~KLSegmentedControl()
{
    CleanSelfObservations();
}

std::shared_ptr<KLSegmentedControl> KLSegmentedControl::ToolbarInView(
    const std::shared_ptr<klplatform::HeadlessView>& view,
    const std::shared_ptr<klplatform::HeadlessView>& sibling, Action action)
{
    auto control = std::make_shared<KLSegmentedControl>();
    control->SetAutoresizingMask(klplatform::kViewMinYMargin);
    control->SetAction(std::move(action));
    if (view)
    {
        view->AddSubviewAbove(control, sibling);
    }
    return control;
}

bool KLSegmentedControl::GetHideLabel() const
{
    const auto lock = ViewTreeLock();
    return m_cell.GetHideLabel();
}

void KLSegmentedControl::SetHideLabel(bool hide)
{
    bool changed = false;
    {
        const auto lock = ViewTreeLock();
        changed = m_cell.SetHideLabel(hide);
    }
    if (changed)
    {
        UpdateLabels();
    }
}

bool KLSegmentedControl::GetHideMenuIndicator() const
{
    const auto lock = ViewTreeLock();
    return m_cell.GetHideMenuIndicator();
}

void KLSegmentedControl::SetHideMenuIndicator(bool hide)
{
    bool changed = false;
    {
        const auto lock = ViewTreeLock();
        changed = m_cell.SetHideMenuIndicator(hide);
    }
    if (changed)
    {
        UpdateLabels();
    }
}

KLSegmentedCell KLSegmentedControl::GetCell() const
{
    const auto lock = ViewTreeLock();
    return m_cell;
}

void KLSegmentedControl::UpdateLabels()
{
    for (int segment = 0; segment < GetSegmentCount(); ++segment)
    {
        std::optional<std::string> stored;
        {
            const auto lock = ViewTreeLock();
            stored = m_cell.StoredLabel(segment);
        }
        SetLabel(stored.value_or(""), segment);
    }
}

void KLSegmentedControl::SetItemParameters(KLToolbarItemParameters parameters)
{
    const auto lock = ViewTreeLock();
    m_itemParameters = std::move(parameters);
}

KLToolbarItemParameters KLSegmentedControl::GetItemParameters() const
{
    const auto lock = ViewTreeLock();
    return m_itemParameters;
}

klplatform::ImageRef KLSegmentedControl::GetDefaultImage() const
{
    const auto lock = ViewTreeLock();
    return m_defaultImage;
}

klplatform::ImageRef KLSegmentedControl::GetAlternateImage() const
{
    const auto lock = ViewTreeLock();
    return m_alternateImage;
}

void KLSegmentedControl::SetSegmentCount(int count)
{
    if (count == 0)
    {
        const auto lock = ViewTreeLock();
        m_cell.ClearHiddenLabels();
    }
    SegmentedView::SetSegmentCount(count);
}

void KLSegmentedControl::SetLabel(const std::string& label, int segment)
{
    std::string shown;
    {
        const auto lock = ViewTreeLock();
        shown = m_cell.SetLabel(label, segment, GetMenu(segment) != nullptr);
    }
    SegmentedView::SetLabel(shown, segment);
}

void KLSegmentedControl::SetMenu(std::shared_ptr<HeadlessMenu> menu, int segment)
{
    std::string label;
    {
        const auto lock = ViewTreeLock();
        if (GetMenu(segment) == menu)
        {
            return;
        }
        // The label is set again from the plain one, so the indicator is
        // added or removed and never doubled.
        label = m_cell.StoredLabel(segment).value_or(GetLabel(segment));
    }
    SegmentedView::SetMenu(std::move(menu), segment);
    SetLabel(label, segment);
}

void KLSegmentedControl::SetEnabled(bool enabled, int segment)
{
    {
        const auto lock = ViewTreeLock();
        for (const auto& parameter : m_itemParameters)
        {
            if (parameter->position == segment)
            {
                parameter->enabled = enabled;
                break;
            }
        }
    }
    SegmentedView::SetEnabled(enabled, segment);
}

void KLSegmentedControl::SetFrame(const WindowFrame& frame)
{
    FitToSize(frame.width);
}

void KLSegmentedControl::FitToSize(double width)
{
    SizeToFit();
    if (GetFrame().width > width)
    {
        SetHideLabel(true);
        SizeToFit();
        if (GetFrame().width > width)
        {
            SetHideMenuIndicator(true);
            SizeToFit();
        }
        return;
    }
    const bool labelsHidden = GetHideLabel();
    if (!labelsHidden && !GetHideMenuIndicator())
    {
        return;
    }
    SetHideMenuIndicator(false);
    SizeToFit();
    if (width > GetFrame().width)
    {
        if (labelsHidden)
        {
            SetHideLabel(false);
            SizeToFit();
            if (GetFrame().width > width)
            {
                SetHideLabel(true);
                SizeToFit();
            }
        }
        return;
    }
    // No room to spare: the indicators stay hidden, also when they were
    // shown before this call.
    SetHideMenuIndicator(true);
    SizeToFit();
}

void KLSegmentedControl::AddSegment(const std::shared_ptr<KLToolbarItemParameter>& parameter)
{
    const int segment = GetSegmentCount();
    SetSegmentCount(segment + 1);
    if (!parameter->label.empty())
    {
        SetLabel(parameter->label, segment);
    }
    if (!parameter->tooltip.empty())
    {
        SetSegmentToolTip(parameter->tooltip, segment);
    }
    if (parameter->image)
    {
        SetSegmentImage(parameter->image, segment);
        const auto lock = ViewTreeLock();
        m_defaultImage = parameter->image;
    }
    if (parameter->alternateImage)
    {
        const auto lock = ViewTreeLock();
        m_alternateImage = parameter->alternateImage;
    }
    if (parameter->menu)
    {
        SetMenu(parameter->menu, segment);
    }
    SetTag(parameter->tag, segment);
    SegmentedView::SetEnabled(parameter->enabled, segment);
    if (!parameter->bindKey.empty() && parameter->bindObj)
    {
        const auto weak = std::weak_ptr<KLSegmentedControl>(
            std::static_pointer_cast<KLSegmentedControl>(shared_from_this()));
        const auto token = parameter->bindObj->AddObserver(
            parameter->bindKey,
            [weak, segment](const std::string& keyPath, const BoundValue& value)
            {
                if (const auto self = weak.lock())
                {
                    self->ApplyBoundValue(keyPath, value, segment);
                }
            });
        const auto lock = ViewTreeLock();
        m_observations.push_back({parameter->bindObj, parameter->bindKey, token, segment});
    }
}

void KLSegmentedControl::ApplyBoundValue(const std::string& keyPath, const BoundValue& value,
                                         int segment)
{
    if (keyPath.find("sessionPlayerTimerLabel") != std::string::npos)
    {
        SetLabel(StringValue(value), segment);
        SizeToFit();
    }
    else if (keyPath.find("Enabled") != std::string::npos)
    {
        SetEnabled(BoolValue(value), segment);
    }
}

void KLSegmentedControl::Update()
{
    CleanSelfObservations();
    SetSegmentCount(0);
    for (const auto& parameter : GetItemParameters())
    {
        if (!parameter->hidden)
        {
            AddSegment(parameter);
        }
    }
    SizeToFit();
}

std::shared_ptr<KLToolbarItemParameter> KLSegmentedControl::FirstParameterWithTag(int tag) const
{
    const auto lock = ViewTreeLock();
    for (const auto& parameter : m_itemParameters)
    {
        if (parameter->tag == tag)
        {
            return parameter;
        }
    }
    return nullptr;
}

void KLSegmentedControl::SetMenuForToolbarSegmentTag(std::shared_ptr<HeadlessMenu> menu, int tag)
{
    const auto parameter = FirstParameterWithTag(tag);
    if (!parameter || parameter->menu == menu)
    {
        return;
    }
    parameter->menu = std::move(menu);
    Update();
}

void KLSegmentedControl::SetHiddenForToolbarSegmentTag(bool hidden, int tag)
{
    const auto parameter = FirstParameterWithTag(tag);
    if (!parameter || parameter->hidden == hidden)
    {
        return;
    }
    parameter->hidden = hidden;
    Update();
}

void KLSegmentedControl::CleanSelfObservations()
{
    std::vector<Observation> observations;
    {
        const auto lock = ViewTreeLock();
        observations.swap(m_observations);
    }
    for (const auto& observation : observations)
    {
        if (const auto object = observation.object.lock())
        {
            object->RemoveObserver(observation.token);
        }
    }
}

std::size_t KLSegmentedControl::ObservationCount() const
{
    const auto lock = ViewTreeLock();
    return m_observations.size();
}

bool KLSegmentedControl::SendsActionFor(int segment) const
{
    // A segment with a menu opens it at once on the click.
    return segment >= 0 && GetMenu(segment) == nullptr;
}

std::shared_ptr<KLToolbarSegmentedControl> KLToolbarSegmentedControl::ToolbarSegmentedControl()
{
    auto control = std::make_shared<KLToolbarSegmentedControl>();
    control->SetAutoresizingMask((klplatform::kViewMinXMargin | klplatform::kViewWidthSizable |
                                  klplatform::kViewMaxXMargin | klplatform::kViewMinYMargin));
    return control;
}

}  // namespace klgui
