// The kinds that hold other views: a container with its views at their
// frames, a stack, split, scroll and tab view; and the colour box, a
// container's painting without views.
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "platform/application/qt/QtCatalogue.h"
#include "platform/application/qt/QtConversions.h"
#include "platform/application/qt/viewkinds/QtViewKinds.h"
#include "platform/application/windows/HeadlessView.h"

namespace klplatform
{
namespace
{

// The frame a view takes when its superview's size went from `from` to `to`:
// the change of each axis is shared out evenly among the margins and the
// size that its autoresizing flags let follow.
WindowFrame Autoresized(const WindowFrame& frame, int mask, const QSizeF& from, const QSizeF& to)
{
    WindowFrame result = frame;
    const auto share =
        [](double change, bool before, bool size, bool after, double& origin, double& length)
    {
        const int flexible = (before ? 1 : 0) + (size ? 1 : 0) + (after ? 1 : 0);
        if (flexible == 0)
        {
            return;
        }
        const double part = change / flexible;
        origin += before ? part : 0;
        length += size ? part : 0;
    };
    share(to.width() - from.width(), (mask & kViewMinXMargin) != 0, (mask & kViewWidthSizable) != 0,
          (mask & kViewMaxXMargin) != 0, result.x, result.width);
    share(to.height() - from.height(), (mask & kViewMinYMargin) != 0,
          (mask & kViewHeightSizable) != 0, (mask & kViewMaxYMargin) != 0, result.y, result.height);
    result.width = std::max(0.0, result.width);
    result.height = std::max(0.0, result.height);
    return result;
}

// A box's or a list row's own colours: the fill behind its views and a
// one-point border; nothing when it names neither.
void PaintFillAndBorder(QWidget& widget, const std::string& fill, const std::string& border)
{
    if (fill.empty() && border.empty())
    {
        return;
    }
    QPainter painter(&widget);
    if (!fill.empty())
    {
        painter.fillRect(widget.rect(), CatalogueColour(fill));
    }
    if (!border.empty())
    {
        painter.setPen(CatalogueColour(border));
        painter.drawRect(widget.rect().adjusted(0, 0, -1, -1));
    }
}

// Views at their frames (origin bottom left, against this widget's
// height), following their autoresizing flags when it is resized from the
// size the frames were given for.
class QtFrameArea final : public QWidget
{
public:
    struct Placed
    {
        QWidget* widget = nullptr;
        std::size_t child = 0;
        WindowFrame frame;
        int mask = 0;
    };

    explicit QtFrameArea(QWidget* parent) : QWidget(parent) {}

    void Add(QWidget* widget, std::size_t child)
    {
        widget->setParent(this);
        m_placed.push_back({widget, child, {}, 0});
    }

    // The frames from the container's description; `reference` is the size
    // they were given for.
    void SetFrames(const ViewDescription& container, const QSizeF& reference)
    {
        bool changed = reference != m_reference;
        bool holdsPicture = false;
        for (Placed& placed : m_placed)
        {
            const ViewDescription& child = container.children[placed.child];
            const WindowFrame frame = child.frame.value_or(WindowFrame{});
            changed = changed || !(frame == placed.frame) || child.autoresizingMask != placed.mask;
            placed.frame = frame;
            placed.mask = child.autoresizingMask;
            // The live picture grows with the area both ways; a fixed one
            // (a header's icon) leaves the area to the frames' rule.
            const int both = kViewWidthSizable | kViewHeightSizable;
            holdsPicture = holdsPicture || (child.kind == ViewKind::Picture &&
                                            (child.autoresizingMask & both) == both);
        }
        changed = changed || holdsPicture != m_holdsPicture;
        m_holdsPicture = holdsPicture;
        m_reference = reference;
        m_framesChanged = m_framesChanged || changed;
        Place();
    }

    // The window is laid out again only when this area's hints change (its
    // frames, or a view's least size): an update of a level or a text that
    // keeps them leaves the rest of the window as it is. Run once the views
    // inside have their own update too, since their least sizes follow
    // their texts.
    void Settle()
    {
        const QSize least = minimumSizeHint();
        if (m_framesChanged || least != m_reportedMinimum)
        {
            m_framesChanged = false;
            m_reportedMinimum = least;
            updateGeometry();
        }
    }

    QSize sizeHint() const override
    {
        return QSize(static_cast<int>(std::ceil(m_reference.width())),
                     static_cast<int>(std::ceil(m_reference.height())));
    }
    // An area that holds the live picture (a remote screen between a
    // toolbar and a status bar), which fits whatever place it has, shrinks
    // as far as each of its views can follow: a view gives up its size along
    // an axis where it is sizable and its margins where they are flexible.
    // Other areas are smaller than their frames along an axis in which every
    // view either follows the area's size, to no less than its own minimum,
    // or stays fixed at the origin: none moves over another.
    QSize minimumSizeHint() const override
    {
        const QSize reference = sizeHint();
        if (m_placed.empty())
        {
            return reference;
        }
        return m_holdsPicture ? PictureAreaMinimum() : FramesMinimum(reference);
    }

    QSize PictureAreaMinimum() const
    {
        double width = 0;
        double height = 0;
        for (const Placed& placed : m_placed)
        {
            const WindowFrame& frame = placed.frame;
            const int mask = placed.mask;
            const double givesX =
                ((mask & kViewWidthSizable) != 0 ? frame.width : 0) +
                ((mask & kViewMinXMargin) != 0 ? frame.x : 0) +
                ((mask & kViewMaxXMargin) != 0 ? m_reference.width() - frame.x - frame.width : 0);
            const double givesY =
                ((mask & kViewHeightSizable) != 0 ? frame.height : 0) +
                ((mask & kViewMinYMargin) != 0 ? frame.y : 0) +
                ((mask & kViewMaxYMargin) != 0 ? m_reference.height() - frame.y - frame.height : 0);
            width = std::max(width, m_reference.width() - givesX);
            height = std::max(height, m_reference.height() - givesY);
        }
        return QSize(static_cast<int>(std::ceil(std::max(0.0, width))),
                     static_cast<int>(std::ceil(std::max(0.0, height))));
    }

    QSize FramesMinimum(const QSize& reference) const
    {
        double width = 0;
        double height = 0;
        for (const Placed& placed : m_placed)
        {
            // A picture that follows the area (a window's background) is
            // drawn for the model's frame and may be cut at the area's edge.
            const auto* picture = qobject_cast<const QLabel*>(placed.widget);
            const QSize least =
                picture && picture->text().isEmpty()
                    ? placed.widget->minimumSize()
                    : placed.widget->minimumSizeHint().expandedTo(placed.widget->minimumSize());
            width = std::max(
                width, Least(reference.width(), placed.frame.x, placed.frame.width, least.width(),
                             placed.mask, kViewMinXMargin, kViewWidthSizable, kViewMaxXMargin));
            height = std::max(height, Least(reference.height(), placed.frame.y, placed.frame.height,
                                            least.height(), placed.mask, kViewMinYMargin,
                                            kViewHeightSizable, kViewMaxYMargin));
        }
        return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        Place();
    }

    // A view inside whose size hint changed outside an update (Qt posts
    // this to a parent without a layout) may change this area's least size.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
        {
            Settle();
        }
        return QWidget::event(event);
    }

private:
    // The least length of the area along one axis at which a view at
    // `origin` of `length` keeps `least`: a view fixed to the origin needs
    // room up to its far edge; one that moves without following the axis
    // keeps the area at its reference; one that follows it takes its share
    // of the change (Autoresized).
    static double Least(double reference, double origin, double length, int least, int mask,
                        int before, int size, int after)
    {
        if ((mask & (before | size | after)) == 0)
        {
            return origin + length;
        }
        if ((mask & size) == 0)
        {
            return reference;
        }
        const int flexible = ((mask & before) != 0 ? 1 : 0) + 1 + ((mask & after) != 0 ? 1 : 0);
        const double room = std::max(0.0, length - static_cast<double>(least));
        return std::max(0.0, reference - room * flexible);
    }

    void Place()
    {
        const QSizeF now(width(), height());
        for (const Placed& placed : m_placed)
        {
            const WindowFrame frame = Autoresized(placed.frame, placed.mask, m_reference, now);
            const double top = now.height() - frame.y - frame.height;
            placed.widget->setGeometry(static_cast<int>(std::lround(frame.x)),
                                       static_cast<int>(std::lround(top)),
                                       static_cast<int>(std::lround(frame.width)),
                                       static_cast<int>(std::lround(frame.height)));
        }
    }

    std::vector<Placed> m_placed;
    QSizeF m_reference;
    bool m_holdsPicture = false;
    // The frames changed since the layout above was last told.
    bool m_framesChanged = true;
    // The least size the layout above was last told of.
    QSize m_reportedMinimum;
};

// A container: runs of views with frames lie in frame areas, views without
// one are stacked between them, top to bottom; a fill and a one-pixel
// border in named colours are painted behind them.
class QtBoxWidget final : public QWidget
{
public:
    QtBoxWidget(const ViewDescription& description, const std::vector<QWidget*>& children)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        QtFrameArea* area = nullptr;
        for (std::size_t i = 0; i < children.size(); ++i)
        {
            if (!children[i])
            {
                continue;
            }
            if (!description.children[i].frame)
            {
                area = nullptr;
                column->addWidget(children[i]);
                continue;
            }
            if (!area)
            {
                area = new QtFrameArea(this);
                column->addWidget(area, 1);
                m_areas.push_back(area);
            }
            area->Add(children[i], i);
        }
        if (m_areas.empty())
        {
            column->addStretch(1);
        }
    }

    void Update(const ViewDescription& description)
    {
        const QSizeF reference = ReferenceSize(description);
        for (QtFrameArea* area : m_areas)
        {
            area->SetFrames(description, reference);
        }
        if (m_areas.empty() && description.frame && description.children.empty())
        {
            const QSize size(static_cast<int>(std::lround(description.frame->width)),
                             static_cast<int>(std::lround(description.frame->height)));
            if (size != m_ownSize)
            {
                m_ownSize = size;
                updateGeometry();
            }
        }
        if (description.fill != m_fill || description.border != m_border)
        {
            m_fill = description.fill;
            m_border = description.border;
            update();
        }
    }

    void Settle()
    {
        for (QtFrameArea* area : m_areas)
        {
            area->Settle();
        }
    }

    QSize sizeHint() const override
    {
        return m_ownSize.isValid() ? m_ownSize.expandedTo(QWidget::sizeHint())
                                   : QWidget::sizeHint();
    }

protected:
    void paintEvent(QPaintEvent*) override { PaintFillAndBorder(*this, m_fill, m_border); }

private:
    // The size the children's frames were given for: the container's own
    // frame, else the box around them.
    static QSizeF ReferenceSize(const ViewDescription& description)
    {
        if (description.frame)
        {
            // A toolbar along the top goes to the window's own toolbar: the
            // band it held is no part of the content (a hidden one holds
            // none: a full-screen window's content reaches the top edge).
            double toolbarBand = 0;
            for (const ViewDescription& child : description.children)
            {
                if (child.kind == ViewKind::Toolbar && !child.hidden && child.frame &&
                    child.frame->y + child.frame->height >= description.frame->height)
                {
                    toolbarBand = std::max(toolbarBand, child.frame->height);
                }
            }
            return QSizeF(description.frame->width, description.frame->height - toolbarBand);
        }
        QSizeF box;
        for (const ViewDescription& child : description.children)
        {
            if (child.frame)
            {
                box = box.expandedTo(QSizeF(child.frame->x + child.frame->width,
                                            child.frame->y + child.frame->height));
            }
        }
        return box;
    }

    std::vector<QtFrameArea*> m_areas;
    std::string m_fill;
    std::string m_border;
    QSize m_ownSize;
};

class QtStackWidget final : public QWidget
{
public:
    QtStackWidget(const ViewDescription& description, const std::vector<QWidget*>& children)
        : m_axis(description.axis)
    {
        m_layout = new QBoxLayout(description.axis == StackAxis::Vertical ? QBoxLayout::TopToBottom
                                                                          : QBoxLayout::LeftToRight,
                                  this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        // In a row a text field takes the room left (a message's entry
        // beside its Send), as a person widening the window expects, and so
        // does a view the model says takes it (a file's name and size beside
        // its buttons).
        const auto grows = [&description](std::size_t index)
        {
            const ViewDescription& child = description.children[index];
            return description.axis == StackAxis::Horizontal &&
                   (child.kind == ViewKind::TextField || child.kind == ViewKind::SecureField ||
                    child.flexible);
        };
        bool fieldGrows = false;
        for (std::size_t i = 0; i < children.size(); ++i)
        {
            if (QWidget* child = children[i])
            {
                const bool grown = i < description.children.size() && grows(i);
                fieldGrows = fieldGrows || grown;
                m_layout->addWidget(child, grown ? 1 : 0);
                m_children.push_back(child);
            }
            else
            {
                m_children.push_back(nullptr);
            }
        }
        // A stack keeps its views at its leading edge (its top, for a
        // vertical one) unless one of them takes the room left (a list, a
        // table, panes, a picture, a web page).
        const bool filled = std::any_of(
            description.children.begin(), description.children.end(),
            [](const ViewDescription& child)
            {
                return !child.hidden &&
                       (child.kind == ViewKind::Scroll || child.kind == ViewKind::Table ||
                        child.kind == ViewKind::Split || child.kind == ViewKind::Tabs ||
                        child.kind == ViewKind::Picture || child.kind == ViewKind::WebPage);
            });
        if ((description.axis == StackAxis::Horizontal && !fieldGrows) ||
            (description.axis == StackAxis::Vertical && !filled))
        {
            m_layout->addStretch(1);
        }
    }

    void Update(const ViewDescription& description)
    {
        // Qt lays the stack out anew for every spacing or alignment it is
        // given, also an unchanged one: each is given only when it changes.
        // The spacing given is remembered here: the layout's own spacing()
        // answers the style's default until one is set, which may equal
        // the one wanted while the layout spaces its views by each pair's
        // kinds.
        const int spacing = static_cast<int>(std::lround(description.spacing));
        if (m_spacing != spacing)
        {
            m_spacing = spacing;
            m_layout->setSpacing(spacing);
        }
        for (std::size_t i = 0; i < m_children.size(); ++i)
        {
            if (!m_children[i])
            {
                continue;
            }
            const Qt::Alignment alignment =
                CrossAlignment(description.children[i].alignment, m_axis);
            QLayoutItem* item = m_layout->itemAt(m_layout->indexOf(m_children[i]));
            if (!item || item->alignment() != alignment)
            {
                m_layout->setAlignment(m_children[i], alignment);
            }
        }
        if (description.fill != m_fill || description.border != m_border)
        {
            m_fill = description.fill;
            m_border = description.border;
            update();
        }
    }

    // After the rows had their own update: a row's name may have changed.
    void Settle() { AlignRowLabels(); }

protected:
    // A stack with colours of its own (a list's row) draws them behind its
    // views.
    void paintEvent(QPaintEvent*) override { PaintFillAndBorder(*this, m_fill, m_border); }

private:
    // The names of a record's rows line up in one column (rows side by side,
    // a status bar's, keep each its own width).
    void AlignRowLabels()
    {
        if (m_axis != StackAxis::Vertical)
        {
            return;
        }
        int widest = 0;
        std::vector<QWidget*> labels;
        for (QWidget* child : m_children)
        {
            QWidget* name = child
                                ? child->findChild<QWidget*>(QString::fromLatin1(kRowNameViewName),
                                                             Qt::FindDirectChildrenOnly)
                                : nullptr;
            if (name)
            {
                widest = std::max(widest, name->sizeHint().width());
                labels.push_back(name);
            }
        }
        for (QWidget* label : labels)
        {
            label->setMinimumWidth(widest);
        }
    }

    const StackAxis m_axis;
    QBoxLayout* m_layout = nullptr;
    std::optional<int> m_spacing;
    std::vector<QWidget*> m_children;
    std::string m_fill;
    std::string m_border;
};

// The first and last pane keep their least extents along the axis; a pane
// is never dragged away.
void KeepPaneMinimums(QSplitter& split, const ViewDescription& description)
{
    if (split.count() == 0)
    {
        return;
    }
    split.setChildrenCollapsible(false);
    const auto keep = [&split](QWidget* pane, double extent)
    {
        const int points = static_cast<int>(std::ceil(extent));
        if (split.orientation() == Qt::Horizontal)
        {
            pane->setMinimumWidth(points);
        }
        else
        {
            pane->setMinimumHeight(points);
        }
    };
    keep(split.widget(0), description.minimumLeading);
    keep(split.widget(split.count() - 1), description.minimumTrailing);
}

}  // namespace

QtViewKind ContainerKind()
{
    return {[](const ViewDescription& description, const std::vector<QWidget*>& children,
               QtViewContext&) -> QWidget* { return new QtBoxWidget(description, children); },
            [](QWidget* widget, const ViewDescription& description, QtViewContext&)
            { static_cast<QtBoxWidget*>(widget)->Update(description); }};
}

QtViewKind ColourBoxKind()
{
    return ContainerKind();
}

QtViewKind StackKind()
{
    return {[](const ViewDescription& description, const std::vector<QWidget*>& children,
               QtViewContext&) -> QWidget* { return new QtStackWidget(description, children); },
            [](QWidget* widget, const ViewDescription& description, QtViewContext&)
            { static_cast<QtStackWidget*>(widget)->Update(description); }};
}

void SettleContainer(QWidget* widget, ViewKind kind)
{
    if (kind == ViewKind::Container || kind == ViewKind::ColourBox)
    {
        static_cast<QtBoxWidget*>(widget)->Settle();
    }
    else if (kind == ViewKind::Stack)
    {
        static_cast<QtStackWidget*>(widget)->Settle();
    }
}

QtViewKind SplitKind()
{
    return {[](const ViewDescription& description, const std::vector<QWidget*>& children,
               QtViewContext&) -> QWidget*
            {
                auto* split = new QSplitter(
                    description.axis == StackAxis::Horizontal ? Qt::Horizontal : Qt::Vertical);
                for (QWidget* child : children)
                {
                    if (child)
                    {
                        split->addWidget(child);
                    }
                }
                KeepPaneMinimums(*split, description);
                return split;
            },
            [](QWidget* widget, const ViewDescription& description, QtViewContext&)
            { KeepPaneMinimums(*static_cast<QSplitter*>(widget), description); }};
}

QtViewKind ScrollKind()
{
    return {[](const ViewDescription&, const std::vector<QWidget*>& children,
               QtViewContext&) -> QWidget*
            {
                auto* scroll = new QScrollArea();
                scroll->setWidgetResizable(true);
                for (QWidget* child : children)
                {
                    if (child && !scroll->widget())
                    {
                        scroll->setWidget(child);
                    }
                }
                return scroll;
            },
            [](QWidget*, const ViewDescription&, QtViewContext&) {}};
}

QtViewKind TabsKind()
{
    return {[](const ViewDescription& description, const std::vector<QWidget*>& children,
               QtViewContext& context) -> QWidget*
            {
                auto* tabs = new QTabWidget();
                // One page per tab: a tab without a view of its own shows an
                // empty page.
                const std::size_t pages = std::max(children.size(), description.items.size());
                for (std::size_t i = 0; i < pages; ++i)
                {
                    QWidget* page = i < children.size() ? children[i] : nullptr;
                    tabs->addTab(page ? page : new QWidget(), QString());
                }
                const std::uint64_t id = description.id;
                QObject::connect(tabs, &QTabWidget::tabBarClicked, tabs,
                                 [&context, id](int index)
                                 {
                                     if (index < 0)
                                     {
                                         return;
                                     }
                                     ViewAction action;
                                     action.kind = ViewAction::Kind::ShowTab;
                                     action.index = index;
                                     context.Act(id, action);
                                 });
                return tabs;
            },
            [](QWidget* widget, const ViewDescription& description, QtViewContext&)
            {
                auto* tabs = static_cast<QTabWidget*>(widget);
                const QSignalBlocker blocker(tabs);
                for (int i = 0; i < tabs->count(); ++i)
                {
                    const auto at = static_cast<std::size_t>(i);
                    const ViewItem item =
                        at < description.items.size() ? description.items[at] : ViewItem{};
                    tabs->setTabText(i, ToQt(item.title));
                    tabs->setTabToolTip(i, ToQt(item.toolTip));
                    tabs->setTabEnabled(i, item.enabled);
                }
                if (description.selected >= 0 && description.selected < tabs->count())
                {
                    tabs->setCurrentIndex(description.selected);
                }
            }};
}

}  // namespace klplatform
