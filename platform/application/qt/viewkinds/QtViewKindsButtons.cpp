// The kinds a person presses or chooses from: push and picture buttons,
// check boxes, pop-up buttons, segmented controls and the window's own row
// of buttons.
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>

#include "platform/application/qt/QtCatalogue.h"
#include "platform/application/qt/QtConversions.h"
#include "platform/application/qt/viewkinds/QtViewKinds.h"
#include "platform/application/qt/window/QtWindowWidget.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/MenuButtonView.h"
#include "platform/text/TextParts.h"

namespace klplatform
{
namespace
{

ViewAction Press(int index = -1)
{
    ViewAction action;
    action.kind = ViewAction::Kind::Press;
    action.index = index;
    return action;
}

QSize PictureSizeOf(const ViewDescription& description)
{
    return PointSize(description.pictureWidth, description.pictureHeight);
}

// A picture state's name, or the normal one for an empty name.
const std::string& OrNormal(const std::string& name, const PictureStates& states)
{
    return name.empty() ? states.normal : name;
}

// The icon of an image button: normal, mouse-over (Qt's active mode) and
// disabled; the pushed picture is swapped in while the button is down.
QIcon IconOf(const PictureStates& states, const QSize& size, qreal ratio)
{
    QIcon icon;
    if (states.normal.empty())
    {
        return icon;
    }
    icon.addPixmap(CataloguePicture(states.normal, size, ratio), QIcon::Normal);
    icon.addPixmap(CataloguePicture(OrNormal(states.mouseOver, states), size, ratio),
                   QIcon::Active);
    // Without a picture of its own the disabled look is the style's greyed
    // normal picture: an unavailable button must not look like one to press.
    if (!states.disabled.empty())
    {
        icon.addPixmap(CataloguePicture(states.disabled, size, ratio), QIcon::Disabled);
    }
    return icon;
}

// A pixmap is drawn again only when what it shows changed: `key` is kept
// on the widget.
bool Changed(QWidget* widget, const char* property, const QString& key)
{
    if (widget->property(property).toString() == key)
    {
        return false;
    }
    widget->setProperty(property, key);
    return true;
}

QString PicturesKey(const PictureStates& states, const QSize& size)
{
    return ToQt(states.normal + '\n' + states.mouseOver + '\n' + states.pushed + '\n' +
                states.disabled) +
           QStringLiteral("@%1x%2").arg(size.width()).arg(size.height());
}

void UpdateButton(QWidget* widget, const ViewDescription& description)
{
    auto* button = static_cast<QPushButton*>(widget);
    const QString title = ToQt(description.text);
    if (button->text() != title)
    {
        button->setText(title);
    }
    button->setFlat(!description.bordered);
    button->setDefault(description.isDefault);
    const QSize size = PictureSizeOf(description);
    if (Changed(button, "shownPictures", PicturesKey(description.picture, size)))
    {
        button->setIcon(IconOf(description.picture, size, button->devicePixelRatioF()));
        if (!size.isEmpty())
        {
            button->setIconSize(size);
        }
    }
}

QWidget* MakeButton(const ViewDescription& description, QtViewContext& context)
{
    auto* button = new QPushButton();
    // Return reaches the default button through its key equivalent only,
    // never the button that happens to have the focus.
    button->setAutoDefault(false);
    const std::uint64_t id = description.id;
    const std::string title = description.name;
    const std::weak_ptr<HeadlessWindow> weak = context.WeakWindow();
    QObject::connect(button, &QPushButton::clicked, button,
                     [&context, weak, id, title]
                     {
                         // The window's own buttons (no identity) by title.
                         if (id != 0)
                         {
                             context.Act(id, Press());
                         }
                         else if (const auto window = weak.lock())
                         {
                             window->Press(title);
                         }
                     });
    AddKeyEquivalent(button, description.keyEquivalent);
    if (description.isCancel && id != 0)
    {
        context.cancelButton = button;
    }
    return button;
}

void UpdateImageButton(QWidget* widget, const ViewDescription& description)
{
    auto* button = static_cast<QToolButton*>(widget);
    // A chosen button (the current tool of a row of tools) stays down; the
    // model alone says which one is.
    button->setProperty("modelChecked", description.checked);
    button->setCheckable(description.checked);
    button->setChecked(description.checked);
    // A button with a mouse-over picture of its own says "under the
    // pointer" with it alone: the style's light panel would hide a light
    // picture (the header's gear).
    const QString plain =
        !description.picture.mouseOver.empty() && !description.checked
            ? QStringLiteral("QToolButton { border: none; background: transparent; }")
            : QString();
    if (button->styleSheet() != plain)
    {
        button->setStyleSheet(plain);
    }
    const QSize size = PictureSizeOf(description);
    if (Changed(button, "shownPictures", PicturesKey(description.picture, size)))
    {
        const qreal ratio = button->devicePixelRatioF();
        button->setIcon(IconOf(description.picture, size, ratio));
        button->setProperty("normalIcon", QVariant::fromValue(button->icon()));
        button->setProperty(
            "pushedIcon",
            QVariant::fromValue(description.picture.normal.empty()
                                    ? QIcon()
                                    : QIcon(CataloguePicture(
                                          OrNormal(description.picture.pushed, description.picture),
                                          size, ratio))));
        if (!size.isEmpty())
        {
            button->setIconSize(size);
        }
    }
}

// The menu of the window's menu bar titled `title`, opened below `button`
// (one at a time); nothing when the window has no such menu.
void OpenWindowMenu(QToolButton* button, QtViewContext& context, const std::string& title)
{
    const auto window = context.Window();
    if (!window)
    {
        return;
    }
    const std::vector<WindowMenu> menus = window->GetMenus();
    const auto found =
        std::find_if(menus.begin(), menus.end(),
                     [&title](const WindowMenu& menu) { return menu.title == title; });
    if (found == menus.end())
    {
        return;
    }
    delete button->findChild<QMenu*>(QStringLiteral("WindowMenuPopup"));
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("WindowMenuPopup"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    FillModelMenu(menu, found->entries, {title}, context.WeakWindow());
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// The button's own menu (ImageButtonView::SetMenu) as the model holds it
// after the click's action, opened below `button`; nothing without one.
void OpenOwnMenu(QToolButton* button, QtViewContext& context, std::uint64_t id)
{
    const auto window = context.Window();
    const auto content = window ? window->GetContentView() : nullptr;
    const auto view =
        std::dynamic_pointer_cast<ImageButtonView>(content ? content->FindByID(id) : nullptr);
    const std::vector<WindowMenuEntry> entries =
        view ? view->GetMenu() : std::vector<WindowMenuEntry>{};
    if (entries.empty())
    {
        return;
    }
    delete button->findChild<QMenu*>(QStringLiteral("OwnMenuPopup"));
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("OwnMenuPopup"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const WindowMenuEntry& entry = entries[i];
        QAction* action = menu->addAction(ToQt(view->ShownMenuTitle(entry)));
        action->setEnabled(entry.enabled && entry.unavailable.empty());
        if (!entry.unavailable.empty())
        {
            action->setToolTip(ToQt(entry.unavailable));
            menu->setToolTipsVisible(true);
        }
        action->setCheckable(entry.mark != WindowMenuEntry::Mark::Off);
        action->setChecked(entry.mark != WindowMenuEntry::Mark::Off);
        ViewAction choose;
        choose.kind = ViewAction::Kind::Choose;
        choose.index = static_cast<int>(i);
        choose.text = entry.title;
        QObject::connect(action, &QAction::triggered, menu,
                         [&context, id, choose] { context.Act(id, choose); });
    }
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

QWidget* MakeImageButton(const ViewDescription& description, QtViewContext& context)
{
    auto* button = new QToolButton();
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const std::uint64_t id = description.id;
    QObject::connect(button, &QToolButton::clicked, button,
                     [&context, id, button]
                     {
                         // The action may rebuild the window's widgets.
                         const QPointer<QToolButton> clicked(button);
                         context.Act(id, Press());
                         // A click on the chosen button leaves it chosen.
                         if (clicked)
                         {
                             clicked->setChecked(clicked->property("modelChecked").toBool());
                         }
                     });
    QObject::connect(button, &QToolButton::pressed, button,
                     [button]
                     {
                         const QIcon pushed = button->property("pushedIcon").value<QIcon>();
                         if (!pushed.isNull())
                         {
                             button->setIcon(pushed);
                         }
                     });
    QObject::connect(button, &QToolButton::released, button,
                     [button] { button->setIcon(button->property("normalIcon").value<QIcon>()); });
    AddKeyEquivalent(button, description.keyEquivalent);
    if (!description.items.empty())
    {
        // The button shows that it opens a menu; after the action (which
        // may set the entries anew) the menu opens below it.
        button->setPopupMode(QToolButton::DelayedPopup);
        QObject::connect(button, &QToolButton::clicked, button,
                         [&context, button, id] { OpenOwnMenu(button, context, id); });
    }
    if (!description.windowMenu.empty())
    {
        // After the action (which may build the menu anew), the window's
        // menu of that title opens below the button.
        const std::string title = description.windowMenu;
        QObject::connect(button, &QToolButton::clicked, button,
                         [&context, button, title] { OpenWindowMenu(button, context, title); });
    }
    return button;
}

QWidget* MakeCheckBox(const ViewDescription& description, QtViewContext& context)
{
    auto* box = new QCheckBox();
    const std::uint64_t id = description.id;
    QObject::connect(box, &QCheckBox::clicked, box,
                     [&context, id, box]
                     {
                         // The model toggles it; until it says so, it shows
                         // what it said last.
                         const bool shown = box->property("modelChecked").toBool();
                         const QSignalBlocker blocker(box);
                         box->setChecked(shown);
                         context.Act(id, Press());
                     });
    return box;
}

void UpdateCheckBox(QWidget* widget, const ViewDescription& description)
{
    auto* box = static_cast<QCheckBox*>(widget);
    const QString title = ToQt(description.text.empty() ? description.label : description.text);
    if (box->text() != title)
    {
        box->setText(title);
    }
    const QSignalBlocker blocker(box);
    box->setProperty("modelChecked", description.checked);
    box->setChecked(description.checked);
}

QWidget* MakePopUp(const ViewDescription& description, QtViewContext& context)
{
    auto* popUp = new QComboBox();
    for (std::size_t i = 0; i < description.items.size(); ++i)
    {
        popUp->addItem(QString());
    }
    const std::uint64_t id = description.id;
    QObject::connect(popUp, QOverload<int>::of(&QComboBox::activated), popUp,
                     [&context, id, popUp](int index)
                     {
                         ViewAction action;
                         action.kind = ViewAction::Kind::Choose;
                         action.index = index;
                         action.text = FromQt(popUp->itemText(index));
                         context.Act(id, action);
                     });
    return popUp;
}

void UpdatePopUp(QWidget* widget, const ViewDescription& description)
{
    auto* popUp = static_cast<QComboBox*>(widget);
    const QSignalBlocker blocker(popUp);
    // The items may change while the window is open (a device list).
    const int count = static_cast<int>(description.items.size());
    while (popUp->count() < count)
    {
        popUp->addItem(QString());
    }
    while (popUp->count() > count)
    {
        popUp->removeItem(popUp->count() - 1);
    }
    for (int i = 0; i < popUp->count() && i < static_cast<int>(description.items.size()); ++i)
    {
        const ViewItem& item = description.items[static_cast<std::size_t>(i)];
        popUp->setItemText(i, ToQt(item.title));
        popUp->setItemData(i, ToQt(item.toolTip), Qt::ToolTipRole);
    }
    popUp->setCurrentIndex(description.selected < popUp->count() ? description.selected : -1);
}

// The entries of a segment's menu, filled each time it opens: the
// window's menu of the segment menu's title (its entries' marks, enabled
// states, reasons and submenus, rebuilt as they are when the menu bar
// opens them), else the segment's own titles, each chosen by its index.
void FillSegmentMenu(QMenu* menu, QToolButton* segment, QtViewContext& context, std::uint64_t id,
                     int index)
{
    menu->clear();
    const std::string title = FromQt(segment->property("menuTitle").toString());
    const auto window = context.Window();
    if (!window)
    {
        return;
    }
    const std::vector<WindowMenu> menus = window->MenusAsOpened();
    const auto found =
        std::find_if(menus.begin(), menus.end(),
                     [&title](const WindowMenu& shown) { return shown.title == title; });
    if (!title.empty() && found != menus.end())
    {
        FillModelMenu(menu, found->entries, {title}, context.WeakWindow());
        return;
    }
    const QStringList entries = segment->property("menuEntries").toStringList();
    for (int entry = 0; entry < entries.size(); ++entry)
    {
        QAction* chosen = menu->addAction(entries[entry]);
        QObject::connect(chosen, &QAction::triggered, segment,
                         [&context, id, index, entry, text = FromQt(entries[entry])]
                         {
                             ViewAction action;
                             action.kind = ViewAction::Kind::Choose;
                             action.item = index;
                             action.index = entry;
                             action.text = text;
                             context.Act(id, action);
                         });
    }
}

QWidget* MakeSegments(const ViewDescription& description, QtViewContext& context)
{
    auto* segments = new QWidget();
    auto* line = new QHBoxLayout(segments);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(2);
    const std::uint64_t id = description.id;
    for (std::size_t i = 0; i < description.items.size(); ++i)
    {
        const ViewItem& item = description.items[i];
        auto* segment = new QToolButton(segments);
        segment->setCheckable(true);
        const int index = static_cast<int>(i);
        QObject::connect(segment, &QToolButton::clicked, segment,
                         [&context, id, index] { context.Act(id, Press(index)); });
        if (!item.menu.empty() || !item.menuTitle.empty())
        {
            auto* menu = new QMenu(segment);
            QObject::connect(menu, &QMenu::aboutToShow, segment,
                             [menu, segment, &context, id, index]
                             { FillSegmentMenu(menu, segment, context, id, index); });
            segment->setMenu(menu);
        }
        line->addWidget(segment);
    }
    line->addStretch(1);
    return segments;
}

void UpdateSegments(QWidget* widget, const ViewDescription& description)
{
    const auto segments = widget->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    for (int i = 0; i < segments.size() && i < static_cast<int>(description.items.size()); ++i)
    {
        QToolButton* segment = segments[i];
        const ViewItem& item = description.items[static_cast<std::size_t>(i)];
        // A picture shows instead of the title; a title without picture is
        // text.
        if (Changed(segment, "shownPicture", ToQt(item.picture)))
        {
            segment->setIcon(
                item.picture.empty()
                    ? QIcon()
                    : QIcon(CataloguePicture(item.picture, QSize(), segment->devicePixelRatioF())));
        }
        const QString title = ToQt(item.title);
        if (segment->text() != title)
        {
            segment->setText(title);
        }
        segment->setToolButtonStyle(item.picture.empty() ? Qt::ToolButtonTextOnly
                                    : item.title.empty() ? Qt::ToolButtonIconOnly
                                                         : Qt::ToolButtonTextUnderIcon);
        segment->setToolTip(ToQt(item.toolTip));
        segment->setEnabled(item.enabled);
        const QSignalBlocker blocker(segment);
        segment->setChecked(description.selected == i);
        if (segment->menu())
        {
            QStringList entries;
            for (const std::string& entry : item.menu)
            {
                entries.push_back(ToQt(entry));
            }
            segment->setProperty("menuEntries", entries);
            segment->setProperty("menuTitle", ToQt(item.menuTitle));
            // A segment that only opens its menu opens it at a click
            // anywhere on it, its label with the arrow included; one that
            // also acts keeps its arrow for the menu.
            segment->setPopupMode(item.opensMenu ? QToolButton::InstantPopup
                                                 : QToolButton::MenuButtonPopup);
            segment->setCheckable(!item.opensMenu);
            // A label that ends with the model's menu indicator (" ▾") says
            // it opens a menu already: the style's arrow would say it twice.
            static const std::string kIndicator = " \xe2\x96\xbe";
            const bool indicated = item.title.size() > kIndicator.size() &&
                                   item.title.compare(item.title.size() - kIndicator.size(),
                                                      kIndicator.size(), kIndicator) == 0;
            const QString sheet =
                indicated && item.opensMenu
                    ? QStringLiteral("QToolButton::menu-indicator { image: none; }")
                    : QString();
            if (segment->styleSheet() != sheet)
            {
                segment->setStyleSheet(sheet);
            }
        }
    }
}

// The menu button's view of the model, by its identity; empty when it went.
std::shared_ptr<MenuButtonView> MenuButtonOf(QtViewContext& context, std::uint64_t id)
{
    const auto window = context.Window();
    const auto content = window ? window->GetContentView() : nullptr;
    return std::dynamic_pointer_cast<MenuButtonView>(content ? content->FindByID(id) : nullptr);
}

QWidget* MakeMenuButton(const ViewDescription& description, QtViewContext& context)
{
    auto* button = new QToolButton();
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The whole face opens the menu, as a pull-down button does; the
    // picture says it opens one, so the style's arrow stays away.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("MenuButtonPopup"));
    const std::uint64_t id = description.id;
    QObject::connect(menu, &QMenu::aboutToShow, button,
                     [menu, &context, id]
                     {
                         menu->clear();
                         // The model builds the menu anew as it opens.
                         context.Act(id, Press());
                         if (const auto view = MenuButtonOf(context, id))
                         {
                             // A choice names the entry by its path of titles.
                             FillMenuEntries(menu, view->GetEntries(), {},
                                             [&context, id](const std::vector<std::string>& path)
                                             {
                                                 ViewAction choose;
                                                 choose.kind = ViewAction::Kind::Choose;
                                                 choose.text =
                                                     JoinText(path, MenuButtonView::kPathSeparator);
                                                 context.Act(id, choose);
                                             });
                         }
                     });
    QObject::connect(menu, &QMenu::aboutToHide, button,
                     [button, &context, id]
                     {
                         // A chosen entry is triggered after the menu hid:
                         // the model's menu closes once that ran.
                         QMetaObject::invokeMethod(
                             button,
                             [&context, id]
                             {
                                 if (const auto view = MenuButtonOf(context, id))
                                 {
                                     view->CloseMenu();
                                 }
                             },
                             Qt::QueuedConnection);
                     });
    button->setMenu(menu);
    return button;
}

void UpdateMenuButton(QWidget* widget, const ViewDescription& description)
{
    auto* button = static_cast<QToolButton*>(widget);
    const QSize size = PictureSizeOf(description);
    if (Changed(button, "shownPictures", PicturesKey(description.picture, size)))
    {
        button->setIcon(IconOf(description.picture, size, button->devicePixelRatioF()));
        if (!size.isEmpty())
        {
            button->setIconSize(size);
        }
    }
}

// The window's own buttons at the bottom right, in this desktop's order:
// the default button rightmost.
QWidget* MakeButtonRow(const ViewDescription& description, const std::vector<QWidget*>& children)
{
    auto* row = new QWidget();
    // The window finds its own buttons by this mark to give them margins.
    row->setProperty("klButtonRow", true);
    // A row the window placed itself sits exactly where it said.
    row->setProperty("klPlacedByWindow", description.frame.has_value());
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(1);
    QWidget* last = nullptr;
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        if (!children[i])
        {
            continue;
        }
        children[i]->setParent(row);
        if (description.children[i].isDefault && !last)
        {
            last = children[i];
            continue;
        }
        line->addWidget(children[i]);
    }
    if (last)
    {
        line->addWidget(last);
    }
    return row;
}

void NoUpdate(QWidget*, const ViewDescription&, QtViewContext&) {}

}  // namespace

QtViewKind ButtonKind()
{
    return {[](const ViewDescription& description, const std::vector<QWidget*>&,
               QtViewContext& context) { return MakeButton(description, context); },
            [](QWidget* widget, const ViewDescription& description, QtViewContext&)
            { UpdateButton(widget, description); }};
}

QtViewKind ImageButtonKind()
{
    return {[](const ViewDescription& description, const std::vector<QWidget*>&,
               QtViewContext& context) { return MakeImageButton(description, context); },
            [](QWidget* widget, const ViewDescription& description, QtViewContext&)
            { UpdateImageButton(widget, description); }};
}

QtViewKind CheckBoxKind()
{
    return {[](const ViewDescription& description, const std::vector<QWidget*>&,
               QtViewContext& context) { return MakeCheckBox(description, context); },
            [](QWidget* widget, const ViewDescription& description, QtViewContext&)
            { UpdateCheckBox(widget, description); }};
}

QtViewKind PopUpKind()
{
    return {[](const ViewDescription& description, const std::vector<QWidget*>&,
               QtViewContext& context) { return MakePopUp(description, context); },
            [](QWidget* widget, const ViewDescription& description, QtViewContext&)
            { UpdatePopUp(widget, description); }};
}

QtViewKind SegmentsKind()
{
    return {[](const ViewDescription& description, const std::vector<QWidget*>&,
               QtViewContext& context) { return MakeSegments(description, context); },
            [](QWidget* widget, const ViewDescription& description, QtViewContext&)
            { UpdateSegments(widget, description); }};
}

QtViewKind MenuButtonKind()
{
    return {[](const ViewDescription& description, const std::vector<QWidget*>&,
               QtViewContext& context) { return MakeMenuButton(description, context); },
            [](QWidget* widget, const ViewDescription& description, QtViewContext&)
            { UpdateMenuButton(widget, description); }};
}

QtViewKind ButtonRowKind()
{
    return {[](const ViewDescription& description, const std::vector<QWidget*>& children,
               QtViewContext&) { return MakeButtonRow(description, children); },
            NoUpdate};
}

}  // namespace klplatform
