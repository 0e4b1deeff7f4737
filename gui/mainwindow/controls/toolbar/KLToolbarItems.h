#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "gui/mainwindow/controls/KLObservableObject.h"
#include "gui/mainwindow/controls/KLSegmentedControl.h"
#include "gui/mainwindow/controls/toolbar/KLToolbarItemParameter.h"
#include "platform/application/windows/views/TextFieldView.h"
#include "platform/application/windows/views/ToolbarView.h"

namespace klgui
{

// What a toolbar item shows when the toolbar is too narrow for it: one menu
// item.
struct MenuFormItem
{
    std::string title;
    bool enabled = true;
    std::string keyEquivalent;
    std::shared_ptr<klplatform::HeadlessMenu> submenu;
    int tag = 0;
    std::function<void(int tag)> action;
};

using ItemSize = std::pair<double, double>;

// One item of a window's toolbar: an identifier, labels, a tag, the view it
// shows with its smallest and largest size, and its menu form. Every item
// answers its place in the toolbar (`Position`). Main thread.
class ToolbarItem
{
public:
    explicit ToolbarItem(std::string identifier);
    virtual ~ToolbarItem();
    ToolbarItem(const ToolbarItem&) = delete;
    ToolbarItem& operator=(const ToolbarItem&) = delete;

    virtual int Position() const = 0;
    // How the toolbar's line shows the item.
    virtual klplatform::ToolbarView::ItemKind Kind() const = 0;

    const std::string& GetIdentifier() const { return m_identifier; }
    std::string label;
    std::string paletteLabel;
    int visibilityPriority = 0;
    std::shared_ptr<klplatform::HeadlessView> view;
    ItemSize minSize{0, 0};
    ItemSize maxSize{0, 0};
    std::optional<MenuFormItem> menuFormRepresentation;

    virtual int GetTag() const { return m_tag; }
    virtual void SetTag(int tag) { m_tag = tag; }

    // The item as the toolbar view lays it out.
    virtual klplatform::ToolbarView::Item ToolbarViewItem() const;

private:
    std::string m_identifier;
    int m_tag = 0;
};

// The base of the label and spacer items: it keeps its entry and runs the
// subclass's Setup once made (through ToolbarItemWithItemIdentifier).
class KLToolbarItem : public ToolbarItem
{
public:
    template <typename Item>
    static std::shared_ptr<Item> ToolbarItemWithItemIdentifier(
        std::string identifier, std::shared_ptr<KLToolbarItemParameter> parameter)
    {
        auto item = std::make_shared<Item>(std::move(identifier), std::move(parameter));
        item->Setup();
        return item;
    }

    KLToolbarItem(std::string identifier, std::shared_ptr<KLToolbarItemParameter> parameter);

    int Position() const override;
    const std::shared_ptr<KLToolbarItemParameter>& GetItemParameter() const
    {
        return m_itemParameter;
    }
    void SetItemParameter(std::shared_ptr<KLToolbarItemParameter> parameter)
    {
        m_itemParameter = std::move(parameter);
    }

    // The subclass builds its view here; empty in the base.
    virtual void Setup() {}

private:
    std::shared_ptr<KLToolbarItemParameter> m_itemParameter;
};

// A segmented control with one segment per entry of its parameter array.
class KLToolbarSegmentedItem : public ToolbarItem
{
public:
    static std::shared_ptr<KLToolbarSegmentedItem> ToolbarItemWithItemIdentifier(
        std::string identifier, KLToolbarItemParameters parameters);

    KLToolbarSegmentedItem(std::string identifier, KLToolbarItemParameters parameters);

    void Setup();
    // The position of the first entry.
    int Position() const override;
    klplatform::ToolbarView::ItemKind Kind() const override;
    // The action of the menu form and of the control (with the tag of the
    // segment clicked).
    void SetAction(std::function<void(int tag)> action);
    void SetTag(int tag) override;
    const std::shared_ptr<KLToolbarSegmentedControl>& GetControl() const { return m_control; }
    const KLToolbarItemParameters& GetItemParameterArray() const { return m_itemParameterArray; }

    klplatform::ToolbarView::Item ToolbarViewItem() const override;

private:
    KLToolbarItemParameters m_itemParameterArray;
    std::shared_ptr<KLToolbarSegmentedControl> m_control;
};

// A text label, optionally bound to a model property; at most 300 points
// wide.
class KLToolbarLabelItem : public KLToolbarItem
{
public:
    static constexpr double kMaximumWidth = 300;

    using KLToolbarItem::KLToolbarItem;
    ~KLToolbarLabelItem() override;

    void Setup() override;
    klplatform::ToolbarView::ItemKind Kind() const override;
    // Observes the key path of the object (the value is applied at once).
    void BindLabelToObject(const std::shared_ptr<KLObservableObject>& object,
                           const std::string& keyPath);
    // A new bound value; only for the entry's key path.
    void ObserveValue(const std::string& keyPath, const BoundValue& value);
    const std::shared_ptr<klplatform::TextFieldView>& GetField() const { return m_field; }

private:
    std::shared_ptr<klplatform::TextFieldView> m_field;
    std::weak_ptr<KLObservableObject> m_boundObject;
    KLObservableObject::Token m_token = 0;
};

// A fixed gap of the entry's "width".
class KLToolbarSpacerItem : public KLToolbarItem
{
public:
    using KLToolbarItem::KLToolbarItem;
    void Setup() override;
    klplatform::ToolbarView::ItemKind Kind() const override;
};

// The platform's flexible space.
class ToolbarFlexibleSpaceItem : public ToolbarItem
{
public:
    using ToolbarItem::ToolbarItem;
    int Position() const override { return 0; }
    klplatform::ToolbarView::ItemKind Kind() const override;
};

// The toolbar delegate's item for an entry, by its type: a segmented item
// from the entry and its sub-entries (labelled with the identifier, tagged
// from the entry, with the common click action), a label item (bound when the
// entry has a bind key and object), a spacer or a flexible space, each
// tagged from the entry. None for another type.
std::shared_ptr<ToolbarItem> MakeToolbarItem(const std::shared_ptr<KLToolbarItemParameter>& entry,
                                             std::function<void(int tag)> clickAction);

}  // namespace klgui
