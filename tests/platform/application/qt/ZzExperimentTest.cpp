#include <gtest/gtest.h>
#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include "platform/application/qt/QtWindowView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/application/windows/WindowView.h"
namespace klplatform {
TEST(ZzExperiment, Sizes)
{
    auto view = std::make_shared<QtWindowView>();
    AddWindowView(view);
    SetWindowPrinting(false);
    auto window = HeadlessWindow::Create("Exp");
    window->SetFrame({100, 100, 480, 160});
    auto icon = std::make_shared<ImageView>("", "messagebox_warning", 64, 64);
    icon->SetFrame({20, 76, 64, 64});
    window->GetContentView()->AddSubview(icon);
    auto text = std::make_shared<TextView>("Message", "Please enter a valid ID.");
    text->SetFrame({98, 100, 360, 40});
    window->GetContentView()->AddSubview(text);
    window->SetButtons({{"OK", "\r", true, [] {}}});
    window->Show();
    view->Flush();
    QWidget* widget = view->WidgetOf(window->GetNumber());
    ASSERT_TRUE(widget);
    (void)QTest::qWaitForWindowExposed(widget);
    for (auto* area : widget->findChildren<QScrollArea*>())
    {
        fprintf(stderr, "area viewport %dx%d widget hint %dx%d size %dx%d\n", area->viewport()->width(), area->viewport()->height(),
                area->widget()->sizeHint().width(), area->widget()->sizeHint().height(), area->widget()->width(), area->widget()->height());
    }
    fprintf(stderr, "window %dx%d hint %dx%d\n", widget->width(), widget->height(), widget->sizeHint().width(), widget->sizeHint().height());
    window->Hide();
    RemoveWindowView(view);
    SetWindowPrinting(true);
}
}
