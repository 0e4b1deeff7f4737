#pragma once

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "platform/application/qt/window/QtWindowView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"

namespace klplatform
{

// The desktop view beside the model, drawn offscreen for a test; the
// printer is off while the test runs unless it asks to read it.
class QtViewFixture : public ::testing::Test
{
protected:
    explicit QtViewFixture(bool printing = false) : view(std::make_shared<QtWindowView>())
    {
        AddWindowView(view);
        SetWindowPrinting(printing);
    }
    ~QtViewFixture() override
    {
        RemoveWindowView(view);
        SetWindowPrinting(true);
    }

    // The widget of a shown window once the view drew what changed; null
    // while the window is not shown.
    QWidget* Shown(const std::shared_ptr<HeadlessWindow>& window)
    {
        view->Flush();
        QWidget* widget = view->WidgetOf(window->GetNumber());
        if (widget)
        {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(widget));
        }
        return widget;
    }

    std::shared_ptr<QtWindowView> view;
};

}  // namespace klplatform
