// The keyboard focus in both views: the model's first responder moves Qt's
// focus, a person's click or Tab in Qt moves the model's, and what the Qt
// view does itself is never sent back.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/application/qt/window/QtWindowView.h"
#include "platform/application/qt/window/QtWindowWidget.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ControlViews.h"
#include "tests/platform/application/qt/QtViewFixture.h"

namespace klplatform
{
namespace
{

// A window of two fields and a button, shown by the desktop view; the
// printer is on, so that the printed "Focus:" line can be read.
class QtFocusFollowerTest : public QtViewFixture
{
protected:
    QtFocusFollowerTest() : QtViewFixture(true)
    {
        for (const auto& added : {std::static_pointer_cast<HeadlessView>(partner),
                                  std::static_pointer_cast<HeadlessView>(password),
                                  std::static_pointer_cast<HeadlessView>(connect)})
        {
            window->GetContentView()->AddSubview(added);
        }
        window->RecalculateKeyViewLoop();
    }
    ~QtFocusFollowerTest() override
    {
        window->Hide();
        view->Flush();
    }

    QtWindowWidget* Shown() { return static_cast<QtWindowWidget*>(QtViewFixture::Shown(window)); }

    QWidget* WidgetOf(const std::shared_ptr<HeadlessView>& shown)
    {
        QWidget* widget = Shown()->WidgetOfView(shown->GetID());
        return widget && widget->focusProxy() ? widget->focusProxy() : widget;
    }

    // The window's focus as it prints now.
    std::string PrintedFocus()
    {
        testing::internal::CaptureStdout();
        window->Print();
        const std::string printed = testing::internal::GetCapturedStdout();
        const auto at = printed.find("Focus: ");
        return at == std::string::npos ? "none"
                                       : printed.substr(at + 7, printed.find('\n', at) - at - 7);
    }

    std::shared_ptr<HeadlessWindow> window = HeadlessWindow::Create("Sign In");
    std::shared_ptr<EditableFieldView> partner = std::make_shared<EditableFieldView>("Partner");
    std::shared_ptr<EditableFieldView> password =
        std::make_shared<EditableFieldView>("Secret", true);
    std::shared_ptr<ButtonView> connect = std::make_shared<ButtonView>("Connect");
};

TEST_F(QtFocusFollowerTest, TheModelsFocusMovesQtsAndAPersonsMovesTheModels)
{
    // A field of the record, which is no view of the tree.
    window->AddTextField("Note", [](const std::string&) {});
    ASSERT_TRUE(window->MakeFirstResponder(partner));
    window->Show();
    QtWindowWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);
    QApplication::setActiveWindow(widget);
    ASSERT_TRUE(QTest::qWaitFor([&] { return WidgetOf(partner)->hasFocus(); }, 5000));

    // The program moves the model's focus: Qt's follows.
    ASSERT_TRUE(window->MakeFirstResponder(password));
    Shown();
    EXPECT_TRUE(WidgetOf(password)->hasFocus());
    EXPECT_EQ(window->GetFirstResponder(), password);

    // A person clicks the button: the model follows, and its echo leaves
    // Qt's focus where the person put it.
    auto* button = qobject_cast<QAbstractButton*>(WidgetOf(connect));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(window->GetFirstResponder(), connect);
    EXPECT_EQ(PrintedFocus(), "Button Connect");
    Shown();
    EXPECT_TRUE(button->hasFocus());

    // Tab walks the key view loop; the model names what has Qt's focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(WidgetOf(partner)->hasFocus());
    EXPECT_EQ(window->GetFirstResponder(), partner);
    EXPECT_EQ(PrintedFocus(), "Partner");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(window->GetFirstResponder(), connect);

    // A click into the record's field, which is no view: the model's focus
    // is none.
    auto* note = widget->findChild<QLineEdit*>("Note");
    ASSERT_NE(note, nullptr);
    QTest::mouseClick(note, Qt::LeftButton);
    ASSERT_TRUE(note->hasFocus());
    EXPECT_EQ(window->GetFirstResponder(), nullptr);
    EXPECT_EQ(PrintedFocus(), "none");
    Shown();
    EXPECT_TRUE(note->hasFocus());
}

// Qt gives a window that it activates a focus of its own choosing (here the
// first field), and the model's focus moved by the program is set in Qt by
// the view itself: neither comes back to the model.
TEST_F(QtFocusFollowerTest, TheFocusTheViewMovesItselfIsNotSentBack)
{
    window->Show();
    QtWindowWidget* widget = Shown();
    ASSERT_NE(widget, nullptr);
    QApplication::setActiveWindow(widget);
    ASSERT_TRUE(QTest::qWaitFor([&] { return WidgetOf(partner)->hasFocus(); }, 5000));
    EXPECT_EQ(window->GetFirstResponder(), nullptr);

    const int prints = window->GetPrintCount();
    ASSERT_TRUE(window->MakeFirstResponder(connect));
    Shown();
    EXPECT_TRUE(WidgetOf(connect)->hasFocus());
    Shown();
    EXPECT_EQ(window->GetFirstResponder(), connect);
    EXPECT_EQ(window->GetPrintCount(), prints + 1) << "one print for the program's change";

    // A disabled or unknown view, or a hidden window, takes no person's focus.
    password->SetEnabled(false);
    EXPECT_FALSE(window->FocusView(password->GetID()));
    EXPECT_FALSE(window->FocusView(0xdead));
    EXPECT_EQ(window->GetFirstResponder(), connect);
    window->Hide();
    EXPECT_FALSE(window->FocusView(partner->GetID()));
    EXPECT_FALSE(window->FocusView(0));
    EXPECT_EQ(window->GetFirstResponder(), connect);
}

}  // namespace
}  // namespace klplatform
