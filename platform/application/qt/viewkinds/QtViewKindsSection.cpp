// The header of a panel's section: its title, its toggle and Close
// buttons, the views it holds (a menu button) before them, and the drag
// that moves a docked window's section in its panel.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <string>

#include "platform/application/qt/QtCatalogue.h"
#include "platform/application/qt/QtConversions.h"
#include "platform/application/qt/QtDockedSections.h"
#include "platform/application/qt/viewkinds/QtViewKinds.h"

namespace klplatform
{
namespace sectionheader
{

constexpr int kButtonSize = 16;
constexpr int kHeaderHeight = 26;

// The header: the title on the section's background, a line along its
// bottom edge, the buttons at the right end. A press on the header (not
// on a button) that moves beyond the desktop's drag distance drags the
// section; its release drops it in the panel.
class HeaderWidget final : public QWidget
{
public:
    HeaderWidget(QtViewContext& context, const std::vector<QWidget*>& children) : m_context(context)
    {
        setMinimumHeight(kHeaderHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 3, 6, 3);
        layout->setSpacing(4);
        m_title = new QLabel(this);
        m_title->setObjectName(QStringLiteral("SectionTitle"));
        QFont bold = m_title->font();
        bold.setBold(true);
        m_title->setFont(bold);
        layout->addWidget(m_title, 1);
        // The header's own views (its menu button) sit between the title
        // and the toggle, as large as the header's buttons.
        for (QWidget* child : children)
        {
            if (!child)
            {
                continue;
            }
            child->setParent(this);
            if (auto* button = qobject_cast<QToolButton*>(child))
            {
                button->setIconSize(QSize(kButtonSize, kButtonSize));
            }
            layout->addWidget(child);
        }
        for (int index = 0; index < 2; ++index)
        {
            auto* button = new QToolButton(this);
            button->setAutoRaise(true);
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
            button->setIconSize(QSize(kButtonSize, kButtonSize));
            button->setObjectName(index == 0 ? QStringLiteral("SectionToggle")
                                             : QStringLiteral("SectionClose"));
            QObject::connect(button, &QToolButton::clicked, this,
                             [this, index]
                             {
                                 ViewAction action;
                                 action.kind = ViewAction::Kind::Press;
                                 action.index = index;
                                 m_context.Act(m_id, action);
                             });
            layout->addWidget(button);
            m_buttons[index] = button;
        }
    }

    void Apply(const ViewDescription& description)
    {
        m_id = description.id;
        m_title->setText(ToQt(description.text));
        QPalette colours = m_title->palette();
        colours.setColor(QPalette::WindowText, CatalogueColour(description.textColour));
        m_title->setPalette(colours);
        m_fill = description.fill;
        setProperty("klFlashing", description.flashing);
        setProperty("klExpanded", description.expanded);
        for (int index = 0; index < 2; ++index)
        {
            QToolButton* button = m_buttons[index];
            const bool present = static_cast<std::size_t>(index) < description.items.size();
            button->setVisible(present);
            if (!present)
            {
                continue;
            }
            const ViewItem& item = description.items[static_cast<std::size_t>(index)];
            button->setToolTip(ToQt(item.toolTip));
            button->setEnabled(item.enabled && description.enabled);
            if (button->property("klPicture").toString() != ToQt(item.picture))
            {
                button->setProperty("klPicture", ToQt(item.picture));
                button->setIcon(QIcon(CataloguePicture(
                    item.picture, QSize(kButtonSize, kButtonSize), devicePixelRatioF())));
            }
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (!m_fill.empty())
        {
            painter.fillRect(rect(), CatalogueColour(m_fill));
        }
        QColor line = palette().color(QPalette::Mid);
        painter.setPen(line);
        painter.drawLine(0, height() - 1, width(), height() - 1);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
        {
            QWidget::mousePressEvent(event);
            return;
        }
        m_pressedAt = event->position().toPoint();
        m_pressed = true;
        m_dragging = false;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        {
            return;
        }
        if (!m_dragging && (event->position().toPoint() - m_pressedAt).manhattanLength() >=
                               QApplication::startDragDistance())
        {
            m_dragging = true;
            setCursor(Qt::ClosedHandCursor);
        }
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !m_pressed)
        {
            QWidget::mouseReleaseEvent(event);
            return;
        }
        m_pressed = false;
        if (m_dragging)
        {
            m_dragging = false;
            unsetCursor();
            DropDockedSection(this, m_context.Window(), event->globalPosition().toPoint());
        }
        event->accept();
    }

private:
    QtViewContext& m_context;
    std::uint64_t m_id = 0;
    QLabel* m_title = nullptr;
    QToolButton* m_buttons[2] = {nullptr, nullptr};
    std::string m_fill;
    QPoint m_pressedAt;
    bool m_pressed = false;
    bool m_dragging = false;
};

}  // namespace sectionheader

QtViewKind SectionHeaderKind()
{
    return {
        [](const ViewDescription&, const std::vector<QWidget*>& children, QtViewContext& context)
        { return static_cast<QWidget*>(new sectionheader::HeaderWidget(context, children)); },
        [](QWidget* widget, const ViewDescription& description, QtViewContext&)
        { static_cast<sectionheader::HeaderWidget*>(widget)->Apply(description); }};
}

}  // namespace klplatform
