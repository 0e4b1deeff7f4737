#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <memory>

#include "platform/application/qt/QtWebEngineLoader.h"
#include "platform/application/qt/viewkinds/QtViewKinds.h"
#include "platform/application/webview/WebView.h"

namespace klplatform
{
namespace
{

// The place of a web page in a window's widgets. The engine's page widget
// belongs to its web view, not to the window: the window's widgets are
// made anew when its tree changes shape, and the page must outlive that, so
// the host takes the page widget in and hands it back when it goes. The
// view's own subviews (the page's address, title and state as text) show
// only where no engine draws the page; with one they stay, hidden, for the
// printed view alone.
class QtWebPageHost final : public QWidget
{
public:
    QtWebPageHost(const ViewDescription& description, const std::vector<QWidget*>& children)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        Update(description);
        for (QWidget* child : children)
        {
            child->setParent(this);
            if (m_widget)
            {
                child->hide();
            }
            else
            {
                layout->addWidget(child);
            }
        }
        if (!m_widget)
        {
            layout->addStretch(1);
        }
    }

    ~QtWebPageHost() override { Release(); }

    void Update(const ViewDescription& description)
    {
        if (description.frame)
        {
            const QSize size(static_cast<int>(std::lround(description.frame->width)),
                             static_cast<int>(std::lround(description.frame->height)));
            if (size != m_ownSize)
            {
                m_ownSize = size;
                updateGeometry();
            }
        }
        if (description.webPage == m_page)
        {
            return;
        }
        Release();
        m_page = description.webPage;
        m_widget = WebPageWidget(m_page);
        if (m_widget)
        {
            m_widget->setParent(this);
            static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_widget, 1);
            m_widget->show();
        }
    }

    QSize sizeHint() const override { return m_ownSize.isValid() ? m_ownSize : QSize(320, 240); }

private:
    void Release()
    {
        if (m_widget && m_widget->parent() == this)
        {
            layout()->removeWidget(m_widget);
            m_widget->hide();
            m_widget->setParent(nullptr);
        }
        m_widget = nullptr;
    }

    std::shared_ptr<WebView> m_page;
    QPointer<QWidget> m_widget;
    QSize m_ownSize;
};

}  // namespace

QtViewKind WebPageKind()
{
    QtViewKind kind;
    kind.make = [](const ViewDescription& description, const std::vector<QWidget*>& children,
                   QtViewContext&) -> QWidget* { return new QtWebPageHost(description, children); };
    kind.update = [](QWidget* widget, const ViewDescription& description, QtViewContext&)
    { static_cast<QtWebPageHost*>(widget)->Update(description); };
    return kind;
}

}  // namespace klplatform
