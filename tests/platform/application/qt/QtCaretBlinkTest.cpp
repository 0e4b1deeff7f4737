// A focused field's caret blinks while a person works and holds still,
// shown, once nobody typed or clicked for a while.
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

#include "platform/application/qt/window/QtCaretBlink.h"

namespace klplatform
{
namespace
{

// A field that counts how often it is drawn: a blinking caret draws it
// twice a flash.
class DrawCountingField final : public QLineEdit
{
public:
    int draws = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++draws;
        QLineEdit::paintEvent(event);
    }
};

int DrawsWithin(DrawCountingField& field, std::chrono::milliseconds period)
{
    const int before = field.draws;
    QTest::qWait(static_cast<int>(period.count()));
    return field.draws - before;
}

TEST(QtCaretBlinkTest, TheCaretHoldsStillWhenNobodyTypesAndBlinksAgainWithAKey)
{
    // A quick flash, so that the test takes a few of them only.
    const int desktopFlashTime = QApplication::cursorFlashTime();
    constexpr int flashTime = 300;
    QApplication::setCursorFlashTime(flashTime);
    const auto flash = std::chrono::milliseconds(flashTime);
    DrawCountingField field;
    field.show();
    field.activateWindow();
    field.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    ASSERT_TRUE(field.hasFocus());
    {
        QtCaretBlink blink(std::chrono::milliseconds(3 * flashTime));
        EXPECT_GE(DrawsWithin(field, 2 * flash), 1) << "blinks at first";
        ASSERT_TRUE(
            QTest::qWaitFor([] { return QApplication::cursorFlashTime() == 0; }, 8 * flashTime));
        // Drawn once more as the blink stops with the caret shown, then not.
        QTest::qWait(50);
        EXPECT_EQ(0, DrawsWithin(field, 2 * flash)) << "still once held";
        QTest::keyClick(&field, Qt::Key_A);
        EXPECT_EQ(flashTime, QApplication::cursorFlashTime());
        EXPECT_EQ("a", field.text().toStdString());
        QTest::qWait(50);
        EXPECT_GE(DrawsWithin(field, 2 * flash), 1) << "blinks again after a key";
        ASSERT_TRUE(
            QTest::qWaitFor([] { return QApplication::cursorFlashTime() == 0; }, 8 * flashTime));
    }
    // Gone, it leaves the blink as it found it.
    EXPECT_EQ(flashTime, QApplication::cursorFlashTime());
    QApplication::setCursorFlashTime(desktopFlashTime);
}

}  // namespace
}  // namespace klplatform
