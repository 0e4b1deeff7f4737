#include "gui/mainwindow/controls/toolbar/KLToolbarItems.h"

#include <algorithm>

namespace klgui
{

using klplatform::ToolbarView;

namespace
{
constexpr const char* kLabelSample = "1 234 567 890";
}  // namespace

ToolbarItem::ToolbarItem(std::string identifier) : m_identifier(std::move(identifier)) {}

ToolbarItem::~ToolbarItem() = default;

ToolbarView::Item ToolbarItem::ToolbarViewItem() const
{
    return {Kind(), view, minSize.first, std::max(minSize.first, maxSize.first)};
}

KLToolbarItem::KLToolbarItem(std::string identifier,
                             std::shared_ptr<KLToolbarItemParameter> parameter)
    : ToolbarItem(std::move(identifier)), m_itemParameter(std::move(parameter))
{
}

int KLToolbarItem::Position() const
{
    return m_itemParameter ? m_itemParameter->position : 0;
}

std::shared_ptr<KLToolbarSegmentedItem> KLToolbarSegmentedItem::ToolbarItemWithItemIdentifier(
    std::string identifier, KLToolbarItemParameters parameters)
{
    auto item =
        std::make_shared<KLToolbarSegmentedItem>(std::move(identifier), std::move(parameters));
    item->Setup();
    return item;
}

KLToolbarSegmentedItem::KLToolbarSegmentedItem(std::string identifier,
                                               KLToolbarItemParameters parameters)
    : ToolbarItem(std::move(identifier)), m_itemParameterArray(std::move(parameters))
{
}

void KLToolbarSegmentedItem::Setup()
{
    m_control = KLToolbarSegmentedControl::ToolbarSegmentedControl();
    m_control->SetItemParameters(m_itemParameterArray);
    m_control->Update();

    MenuFormItem menuForm;
    menuForm.title = m_control->GetSegmentToolTip(0);
    if (const auto menu = m_control->GetMenu(0))
    {
        menuForm.submenu = menu;
        menuForm.tag = m_control->GetTag(0);
    }
    menuFormRepresentation = std::move(menuForm);

    m_control->SetHideLabel(false);
    m_control->SetHideMenuIndicator(false);
    m_control->SizeToFit();
    const auto full = m_control->GetFrame();
    maxSize = {full.width, full.height};
    // A single button shows its image only; its label stands below it as
    // the toolbar item's label.
    if (m_itemParameterArray.size() < 2)
    {
        m_control->SetHideLabel(true);
        m_control->SetHideMenuIndicator(true);
        m_control->SizeToFit();
        if (!m_itemParameterArray.empty())
        {
            m_control->SetToolbarLabel(m_itemParameterArray.front()->label);
        }
    }
    view = m_control;
    if (!m_itemParameterArray.empty())
    {
        visibilityPriority = m_itemParameterArray.front()->visibilityPriority;
    }
    const auto now = m_control->GetFrame();
    minSize = {now.width, now.height};
}

int KLToolbarSegmentedItem::Position() const
{
    return m_itemParameterArray.empty() ? 0 : m_itemParameterArray.front()->position;
}

ToolbarView::ItemKind KLToolbarSegmentedItem::Kind() const
{
    return ToolbarView::ItemKind::Segments;
}

void KLToolbarSegmentedItem::SetAction(std::function<void(int tag)> action)
{
    if (menuFormRepresentation)
    {
        menuFormRepresentation->action = action;
    }
    std::weak_ptr<KLToolbarSegmentedControl> weak = m_control;
    m_control->SetAction(
        [weak, action](int segment)
        {
            const auto control = weak.lock();
            if (control && action)
            {
                action(control->GetTag(segment));
            }
        });
}

void KLToolbarSegmentedItem::SetTag(int tag)
{
    if (menuFormRepresentation)
    {
        menuFormRepresentation->tag = tag;
    }
    ToolbarItem::SetTag(tag);
}

ToolbarView::Item KLToolbarSegmentedItem::ToolbarViewItem() const
{
    // The headless toolbar may narrow a multi-segment item down to its
    // segments without labels and indicators; the control decides what it
    // drops (FitToSize).
    double collapsed = 0;
    for (int segment = 0; segment < m_control->GetSegmentCount(); ++segment)
    {
        const auto image = m_control->GetSegmentImage(segment);
        collapsed += 16 + (image ? image.width : 0);
    }
    // A single button keeps its image-only size.
    if (m_itemParameterArray.size() < 2)
    {
        return {Kind(), view, minSize.first, minSize.first};
    }
    return {Kind(), view, std::min(collapsed, minSize.first), maxSize.first};
}

KLToolbarLabelItem::~KLToolbarLabelItem()
{
    if (const auto object = m_boundObject.lock())
    {
        object->RemoveObserver(m_token);
    }
}

void KLToolbarLabelItem::Setup()
{
    m_field = std::make_shared<klplatform::TextFieldView>(kLabelSample);
    m_field->SetAutoresizingMask((klplatform::kViewMinXMargin | klplatform::kViewWidthSizable |
                                  klplatform::kViewMaxXMargin));
    // Regular control size, one line, cut at the tail: the newest systems'
    // look (the headless text measure has one size).
    const auto& parameter = GetItemParameter();
    if (parameter && parameter->typeSpecificInfo.bezeled.value_or(false))
    {
        m_field->SetBezeled(true);
    }
    m_field->SizeToFit();
    view = m_field;
    const auto frame = m_field->GetFrame();
    minSize = {frame.width, frame.height};
    maxSize = {kMaximumWidth, frame.height};
    MenuFormItem menuForm;
    menuForm.enabled = false;
    menuFormRepresentation = std::move(menuForm);
    // The sample only sized the field; the entry's label shows until a
    // bound value replaces it.
    m_field->SetText(parameter ? parameter->label : std::string());
}

ToolbarView::ItemKind KLToolbarLabelItem::Kind() const
{
    return ToolbarView::ItemKind::Label;
}

void KLToolbarLabelItem::BindLabelToObject(const std::shared_ptr<KLObservableObject>& object,
                                           const std::string& keyPath)
{
    if (keyPath.empty() || !object)
    {
        return;
    }
    if (const auto former = m_boundObject.lock())
    {
        former->RemoveObserver(m_token);
    }
    m_boundObject = object;
    // The item goes away before the object's observers are told (its
    // destructor removes the observation), on the one main thread.
    m_token = object->AddObserver(
        keyPath,
        [this](const std::string& path, const BoundValue& value) { ObserveValue(path, value); },
        true);
}

void KLToolbarLabelItem::ObserveValue(const std::string& keyPath, const BoundValue& value)
{
    const auto& parameter = GetItemParameter();
    if (!parameter || keyPath != parameter->bindKey)
    {
        return;
    }
    const std::string text = StringValue(value);
    if (menuFormRepresentation)
    {
        menuFormRepresentation->title = text;
    }
    m_field->SetText(text);
    m_field->SizeToFit();
    const auto frame = m_field->GetFrame();
    if (frame.width > kMaximumWidth)
    {
        m_field->SetFrameSize(kMaximumWidth, frame.height);
    }
    else
    {
        maxSize = {frame.width, frame.height};
    }
}

void KLToolbarSpacerItem::Setup()
{
    const auto& parameter = GetItemParameter();
    if (parameter && parameter->typeSpecificInfo.width)
    {
        const double width = *parameter->typeSpecificInfo.width;
        view = std::make_shared<klplatform::HeadlessView>("Space");
        view->SetFrame({0, 0, width, 1});
        minSize = {width, 1};
        maxSize = minSize;
    }
}

ToolbarView::ItemKind KLToolbarSpacerItem::Kind() const
{
    return ToolbarView::ItemKind::Space;
}

ToolbarView::ItemKind ToolbarFlexibleSpaceItem::Kind() const
{
    return ToolbarView::ItemKind::FlexibleSpace;
}

std::shared_ptr<ToolbarItem> MakeToolbarItem(const std::shared_ptr<KLToolbarItemParameter>& entry,
                                             std::function<void(int tag)> clickAction)
{
    switch (entry->type)
    {
        case KLToolbarItemParameter::kSegmented:
        {
            auto item = KLToolbarSegmentedItem::ToolbarItemWithItemIdentifier(
                entry->identifier, KLToolbarItemParameter::ArrayOfToolbarItemParameter(entry));
            item->label = entry->identifier;
            item->paletteLabel = entry->identifier;
            item->SetTag(entry->tag);
            item->SetAction(std::move(clickAction));
            return item;
        }
        case KLToolbarItemParameter::kLabel:
        {
            auto item = KLToolbarItem::ToolbarItemWithItemIdentifier<KLToolbarLabelItem>(
                entry->identifier, entry);
            if (!entry->bindKey.empty() && entry->bindObj)
            {
                item->BindLabelToObject(entry->bindObj, entry->bindKey);
            }
            return item;
        }
        case KLToolbarItemParameter::kSpacer:
        {
            auto item = KLToolbarItem::ToolbarItemWithItemIdentifier<KLToolbarSpacerItem>(
                entry->identifier, entry);
            item->SetTag(entry->tag);
            return item;
        }
        case KLToolbarItemParameter::kFlexibleSpace:
        {
            auto item = std::make_shared<ToolbarFlexibleSpaceItem>(entry->identifier);
            item->SetTag(entry->tag);
            return item;
        }
        default:
            return nullptr;
    }
}

}  // namespace klgui
