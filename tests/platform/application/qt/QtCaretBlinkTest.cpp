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
// twice a flash. Draws while the caret blinks are counted apart from the
// one as it is held.
class DrawCountingField final : public QLineEdit
{
public:
    int draws = 0;
    int blinkingDraws = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++draws;
        blinkingDraws += QApplication::cursorFlashTime() != 0 ? 1 : 0;
        QLineEdit::paintEvent(event);
    }
};

// A quick flash, and a stretch without input long beside it: a loaded
// machine may hold the process still for a while, and the caret rightly
// stops blinking once the stretch passed, blinked or not.
constexpr int kFlashTime = 100;
constexpr std::chrono::milliseconds kBlinkFor{1500};
constexpr int kHoldWait = 5000;

// Waits for the caret to go off and on again. Waited for, not counted over a
// fixed stretch: the draws come only once the process runs again.
bool BlinksAgain(DrawCountingField& field)
{
    const int before = field.blinkingDraws;
    return QTest::qWaitFor([&] { return field.blinkingDraws >= before + 2; },
                           static_cast<int>(kBlinkFor.count()));
}

int DrawsWithin(DrawCountingField& field, std::chrono::milliseconds period)
{
    const int before = field.draws;
    QTest::qWait(static_cast<int>(period.count()));
    return field.draws - before;
}

TEST(QtCaretBlinkTest, TheCaretHoldsStillWhenNobodyTypesAndBlinksAgainWithAKey)
{
    const int desktopFlashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(kFlashTime);
    const auto flash = std::chrono::milliseconds(kFlashTime);
    DrawCountingField field;
    field.show();
    field.activateWindow();
    field.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    ASSERT_TRUE(field.hasFocus());
    {
        QtCaretBlink blink(kBlinkFor);
        EXPECT_TRUE(BlinksAgain(field)) << "blinks at first";
        ASSERT_TRUE(
            QTest::qWaitFor([] { return QApplication::cursorFlashTime() == 0; }, kHoldWait));
        // Drawn once more as the blink stops with the caret shown, then not.
        QTest::qWait(50);
        EXPECT_EQ(0, DrawsWithin(field, 3 * flash)) << "still once held";
        QTest::keyClick(&field, Qt::Key_A);
        EXPECT_EQ(kFlashTime, QApplication::cursorFlashTime());
        EXPECT_EQ("a", field.text().toStdString());
        QTest::qWait(50);
        EXPECT_TRUE(BlinksAgain(field)) << "blinks again after a key";
        ASSERT_TRUE(
            QTest::qWaitFor([] { return QApplication::cursorFlashTime() == 0; }, kHoldWait));
    }
    // Gone, it leaves the blink as it found it.
    EXPECT_EQ(kFlashTime, QApplication::cursorFlashTime());
    QApplication::setCursorFlashTime(desktopFlashTime);
}

}  // namespace
}  // namespace klplatform
