#include "platform/application/qt/QtViewTree.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QToolBar>
#include <QVariant>

#include <map>
#include <set>
#include <utility>

#include "platform/application/qt/QtConversions.h"
#include "platform/application/qt/QtPointerFollower.h"
#include "platform/application/qt/window/QtWindowWidget.h"

namespace klplatform
{
namespace
{

void AppendStructure(const ViewDescription& description, std::string& key)
{
    key += std::to_string(static_cast<int>(description.kind));
    key += ':';
    key += std::to_string(description.id);
    // Views without an identity (record rows, the window's buttons) are
    // known by name.
    if (description.id == 0)
    {
        key += description.name;
    }
    key += description.frame ? 'F' : '-';
    key += description.editable ? 'E' : '-';
    key += description.secret ? 'S' : '-';
    key += description.commitsOnReturn ? 'R' : '-';
    key += description.windowMenu.empty() ? '-' : 'M';
    key += '|' + std::to_string(description.items.size());
    for (const ViewItem& item : description.items)
    {
        key += ',' + std::to_string(item.menu.size());
    }
    key += '|' + std::to_string(description.columns.size());
    key += '(';
    for (const ViewDescription& child : description.children)
    {
        AppendStructure(child, key);
        key += ';';
    }
    key += ')';
}

// What every kind shares: hidden, enabled, tool tip. Each is set only when
// it differs, so that an update changes nothing that stayed. A widget is
// shown again only when the model had hidden it: the pages of a tab view
// are hidden by the tab view itself, and a widget not yet placed must not
// become a window of its own.
void ApplyCommon(QWidget* widget, const ViewDescription& description)
{
    const QVariant hidden = widget->property("modelHidden");
    if (hidden.isValid() ? hidden.toBool() != description.hidden : description.hidden)
    {
        widget->setHidden(description.hidden);
        widget->setProperty("modelHidden", description.hidden);
    }
    if (widget->isEnabled() != description.enabled)
    {
        widget->setEnabled(description.enabled);
    }
    const QString tip = ToQt(description.toolTip);
    if (widget->toolTip() != tip)
    {
        widget->setToolTip(tip);
    }
}

QWidget* FocusTarget(QWidget* widget)
{
    return widget->focusProxy() ? widget->focusProxy() : widget;
}

// A screen reader names a control as the printed view does: by the view's
// name, else by what it shows (a title, a field's label or placeholder, a
// picture's tool tip); a text by what it says. The role is the widget's own (a push button, a
// check box, an editable text). Set on the widget that takes the focus too,
// which is what a reader announces on Tab.
void ApplyAccessibleName(QWidget* widget, const ViewDescription& description)
{
    // What a person typed into a field is no name of it.
    const bool typed = description.kind == ViewKind::TextField ||
                       description.kind == ViewKind::SecureField || description.editable ||
                       description.secret;
    const std::string text = typed ? std::string() : description.text;
    // A text is read by what it says, a picture with a tool tip by what the
    // tool tip says (a state's light, an icon of the status bar): its name
    // alone would hide that.
    std::string name = description.kind == ViewKind::Text ? text
                       : description.kind == ViewKind::Image && !description.toolTip.empty()
                           ? description.toolTip
                           : description.name;
    for (const std::string* shown :
         {&text, &description.label, &description.placeholder, &description.toolTip})
    {
        if (name.empty())
        {
            name = *shown;
        }
    }
    const QString accessible = ToQt(name);
    for (QWidget* named : {widget, FocusTarget(widget)})
    {
        if (named->accessibleName() != accessible)
        {
            named->setAccessibleName(accessible);
        }
    }
}

// Marks the widget of a view without subviews, and the widget it hands its
// focus to, with the view's identity: the keyboard focus found there is
// that view's (ViewIDOf). Views with subviews are left out, so that the
// focus on a widget of no view (a record field, a window's own button)
// names none rather than the view around it.
constexpr const char* kViewIDProperty = "klViewID";

void MarkFocusableView(QWidget* widget, const ViewDescription& description)
{
    if (description.id == 0 || !description.children.empty())
    {
        return;
    }
    const QVariant id = QVariant::fromValue<qulonglong>(description.id);
    widget->setProperty(kViewIDProperty, id);
    FocusTarget(widget)->setProperty(kViewIDProperty, id);
}

}  // namespace

std::string StructureKey(const ViewDescription& description)
{
    std::string key;
    AppendStructure(description, key);
    return key;
}

QtViewTree::QtViewTree(std::weak_ptr<HeadlessWindow> window)
    : m_context(std::move(window)), m_pointer(std::make_unique<QtPointerFollower>(m_context))
{
}

QtViewTree::~QtViewTree() = default;

void QtViewTree::Clear()
{
    delete m_root.widget;
    delete m_context.toolbar;
    m_root = Node{};
    m_context.toolbar = nullptr;
    m_context.cancelButton = nullptr;
    m_context.picture = nullptr;
    m_context.byID.clear();
    m_nextKeyViews.clear();
    m_focus = 0;
}

bool QtViewTree::Apply(const ViewDescription& root, bool takesSelection, QBoxLayout* toolbarHost)
{
    std::string structure = StructureKey(root);
    structure += takesSelection ? 'T' : '-';
    const bool rebuild = !m_root.widget || structure != m_structure;
    if (rebuild)
    {
        Clear();
        m_structure = std::move(structure);
        m_context.takesSelection = takesSelection;
        m_context.toolbarHost = toolbarHost;
        m_root = Build(root);
        LinkKeyViews(root);
    }
    Update(m_root, root);
    return rebuild;
}

QtViewTree::Node QtViewTree::Build(const ViewDescription& description)
{
    Node node;
    std::vector<QWidget*> children;
    for (const ViewDescription& child : description.children)
    {
        node.children.push_back(Build(child));
        // A toolbar sits at the top of the window, not in its place.
        children.push_back(child.kind == ViewKind::Toolbar ? nullptr : node.children.back().widget);
    }
    node.widget = KindOf(description.kind).make(description, children, m_context);
    if (!description.name.empty())
    {
        // For lookups (tests, accessibility); never shown.
        node.widget->setObjectName(ToQt(description.name));
    }
    if (description.id != 0)
    {
        m_context.byID[description.id] = node.widget;
        m_pointer->Follow(node.widget, description.id);
    }
    MarkFocusableView(node.widget, description);
    if (description.kind == ViewKind::Toolbar)
    {
        auto* toolbar = static_cast<QToolBar*>(node.widget);
        if (m_context.toolbarHost && !m_context.toolbar)
        {
            m_context.toolbar = toolbar;
            m_context.toolbarHost->insertWidget(0, toolbar);
        }
    }
    return node;
}

void QtViewTree::Update(Node& node, const ViewDescription& description)
{
    KindOf(description.kind).update(node.widget, description, m_context);
    ApplyCommon(node.widget, description);
    ApplyAccessibleName(node.widget, description);
    for (std::size_t i = 0; i < node.children.size() && i < description.children.size(); ++i)
    {
        Update(node.children[i], description.children[i]);
    }
    SettleContainer(node.widget, description.kind);
}

QWidget* QtViewTree::WidgetOf(std::uint64_t id) const
{
    const auto found = m_context.byID.find(id);
    return found != m_context.byID.end() ? found->second : nullptr;
}

namespace
{

void CollectKeyViews(const ViewDescription& description, std::vector<std::uint64_t>& order,
                     std::map<std::uint64_t, std::uint64_t>& next)
{
    if (description.id != 0)
    {
        order.push_back(description.id);
        if (description.nextKeyView != 0)
        {
            next[description.id] = description.nextKeyView;
        }
    }
    for (const ViewDescription& child : description.children)
    {
        CollectKeyViews(child, order, next);
    }
}

}  // namespace

// Qt's focus chain in the order of the views' next key views. Each
// setTabOrder moves its second widget right after its first, so the links
// are made walking each chain from its head (a view no other one names),
// then what is left (loops) from its first view in the tree.
void QtViewTree::LinkKeyViews(const ViewDescription& description)
{
    std::vector<std::uint64_t> order;
    std::map<std::uint64_t, std::uint64_t> next;
    CollectKeyViews(description, order, next);
    m_nextKeyViews = next;
    std::set<std::uint64_t> named;
    for (const auto& [from, to] : next)
    {
        named.insert(to);
    }
    std::set<std::uint64_t> linked;
    const auto walk = [&](std::uint64_t from)
    {
        while (linked.insert(from).second)
        {
            const auto link = next.find(from);
            QWidget* const a = WidgetOf(from);
            QWidget* const b = link != next.end() ? WidgetOf(link->second) : nullptr;
            if (!a || !b || a == b)
            {
                return;
            }
            QWidget::setTabOrder(FocusTarget(a), FocusTarget(b));
            from = link->second;
        }
    };
    for (const std::uint64_t id : order)
    {
        if (named.count(id) == 0)
        {
            walk(id);
        }
    }
    for (const std::uint64_t id : order)
    {
        walk(id);
    }
}

void QtViewTree::ApplyFocus(std::uint64_t id, bool again)
{
    if (id == m_focus && !again)
    {
        return;
    }
    m_focus = id;
    if (QWidget* widget = WidgetOf(id))
    {
        widget->setFocus(Qt::OtherFocusReason);
    }
}

std::uint64_t QtViewTree::ViewIDOf(const QWidget* focused) const
{
    for (const QWidget* widget = focused; widget; widget = widget->parentWidget())
    {
        const QVariant id = widget->property(kViewIDProperty);
        if (id.isValid())
        {
            // A widget of an earlier tree names nothing shown now.
            const auto found = m_context.byID.find(id.toULongLong());
            return found != m_context.byID.end() ? found->first : 0;
        }
        if (widget->isWindow())
        {
            break;
        }
    }
    return 0;
}

void QtViewTree::NoteFocus(std::uint64_t id)
{
    m_focus = id;
}

QWidget* QtViewTree::KeyViewAfter(const QWidget* focused, bool forward) const
{
    const std::uint64_t start = ViewIDOf(focused);
    if (start == 0 || m_nextKeyViews.count(start) == 0)
    {
        return nullptr;
    }
    const auto step = [this, forward](std::uint64_t from) -> std::uint64_t
    {
        if (forward)
        {
            const auto link = m_nextKeyViews.find(from);
            return link != m_nextKeyViews.end() ? link->second : 0;
        }
        for (const auto& [view, next] : m_nextKeyViews)
        {
            if (next == from)
            {
                return view;
            }
        }
        return 0;
    };
    // Views that take no focus now (hidden, disabled) are passed over; at
    // most once round the loop.
    std::uint64_t at = start;
    for (std::size_t steps = 0; steps <= m_nextKeyViews.size(); ++steps)
    {
        at = step(at);
        if (at == 0 || at == start)
        {
            return nullptr;
        }
        QWidget* widget = WidgetOf(at);
        QWidget* target = widget ? FocusTarget(widget) : nullptr;
        if (target && target->isVisibleTo(target->window()) && target->isEnabled() &&
            (target->focusPolicy() & Qt::TabFocus) != 0)
        {
            return target;
        }
    }
    return nullptr;
}

}  // namespace klplatform
