#include "platform/application/qt/desktop/QtStatusIcon.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>

#include "platform/application/qt/QtCatalogue.h"

namespace klplatform
{

QtStatusIcon::QtStatusIcon(const std::shared_ptr<StatusItem>& item)
    : m_item(item),
      m_menu(std::make_unique<QMenu>()),
      m_trayIcon(std::make_unique<QSystemTrayIcon>())
{
    // Until the model names its picture the tray shows the desktop's own
    // icon of a computer.
    m_trayIcon->setIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    m_trayIcon->setContextMenu(m_menu.get());
}

QtStatusIcon::~QtStatusIcon()
{
    m_trayIcon->hide();
}

void QtStatusIcon::Apply(const StatusItemState& state)
{
    m_menu->setTitle(QString::fromStdString(state.menuTitle));
    if (!state.image.empty() && state.image != m_image)
    {
        m_image = state.image;
        // Drawn at the tray's usual size; a missing name draws the
        // catalogue's placeholder and is reported there.
        const qreal ratio = qApp->devicePixelRatio();
        m_trayIcon->setIcon(QIcon(CataloguePicture(m_image, QSize(22, 22), ratio)));
    }
    if (state.entries != m_entries)
    {
        m_entries = state.entries;
        m_menu->clear();
        for (const std::string& entry : m_entries)
        {
            QAction* const action = m_menu->addAction(QString::fromStdString(entry));
            QObject::connect(action, &QAction::triggered, action,
                             [item = m_item, entry]
                             {
                                 // A refusal needs no answer here: the
                                 // entries of a disabled item are disabled.
                                 std::string why;
                                 if (const auto target = item.lock())
                                 {
                                     target->ChooseEntry(entry, why);
                                 }
                             });
        }
    }
    for (QAction* const action : m_menu->actions())
    {
        action->setEnabled(state.enabled);
    }
    // Without a tray on the desktop (the offscreen platform, a bare X
    // server) the icon and its menu stay as they are, unshown.
    if (!m_trayIcon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable())
    {
        m_trayIcon->show();
    }
}

}  // namespace klplatform
