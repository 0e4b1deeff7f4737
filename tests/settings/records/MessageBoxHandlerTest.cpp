#include "settings/records/MessageBoxHandler.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/InertMessageBox.h"

namespace klshared
{
namespace
{

// `done` false: a box still waiting for its answer, which the handler keeps.
class FakeMessageBox : public kltest::InertMessageBox
{
public:
    FakeMessageBox(int number, int category, bool done = true)
    {
        SetID(number);
        SetCategory(category);
        SetDone(done);
    }
    void Close() override
    {
        ++closeCalls;
        open = false;
    }
    bool IsVisible() const override { return open; }

    bool open = true;
    int closeCalls = 0;
};

class MessageBoxHandlerTest : public ::testing::Test
{
protected:
    std::shared_ptr<FakeMessageBox> Add(int number, int category, bool autoRemove = true)
    {
        auto box = std::make_shared<FakeMessageBox>(number, category, autoRemove);
        m_handler->AddMessageBox(box);
        return box;
    }

    std::unique_ptr<CKLMessageBoxHandler> m_handler = std::make_unique<CKLMessageBoxHandler>();
};

TEST_F(MessageBoxHandlerTest, CloseMessageBoxClosesOnlyTheFirstOpenMatch)
{
    const auto first = Add(7, IMessageBox::CategoryShownByOtherProcess);
    const auto second = Add(7, IMessageBox::CategoryShownByOtherProcess);
    const auto otherCategory = Add(7, IMessageBox::CategorySessionList);

    m_handler->CloseMessageBox(IMessageBox::CategoryShownByOtherProcess, 7);
    EXPECT_EQ(first->closeCalls, 1);
    EXPECT_EQ(second->closeCalls, 0);
    EXPECT_EQ(otherCategory->closeCalls, 0);

    m_handler->CloseMessageBox(IMessageBox::CategoryShownByOtherProcess, 7);
    EXPECT_EQ(second->closeCalls, 1);
    m_handler->CloseMessageBox(IMessageBox::CategoryShownByOtherProcess, 8);
    EXPECT_EQ(otherCategory->closeCalls, 0);
    // The first box was dropped when it was closed: the destructor leaves it alone.
    m_handler.reset();
    EXPECT_EQ(first->closeCalls, 1);
    EXPECT_EQ(otherCategory->closeCalls, 1);
}

TEST_F(MessageBoxHandlerTest, DismissedBoxesAreIgnoredAndPrunedByTheNextAdd)
{
    const auto dismissed = Add(1, IMessageBox::CategoryInvitation);
    const auto kept = Add(2, IMessageBox::CategoryInvitation, false);
    dismissed->open = false;
    kept->open = false;

    m_handler->CloseMessageBox(IMessageBox::CategoryInvitation, 1);
    EXPECT_EQ(dismissed->closeCalls, 0);

    EXPECT_EQ(dismissed.use_count(), 2);
    Add(3, IMessageBox::CategoryOther);
    EXPECT_EQ(dismissed.use_count(), 1);
    EXPECT_EQ(kept.use_count(), 2);

    // A closed box without the auto-remove flag stays and is closed again.
    m_handler.reset();
    EXPECT_EQ(kept->closeCalls, 1);
    EXPECT_EQ(dismissed->closeCalls, 0);
}

TEST_F(MessageBoxHandlerTest, CloseAllClosesEveryBoxAndKeepsTheEntries)
{
    m_handler->CloseAllMessageBoxes();
    const auto a = Add(1, IMessageBox::CategoryOther);
    const auto b = Add(2, IMessageBox::CategoryOther, false);
    m_handler->CloseAllMessageBoxes();
    EXPECT_EQ(a->closeCalls, 1);
    EXPECT_EQ(b->closeCalls, 1);
    EXPECT_EQ(a.use_count(), 2);
    m_handler->CloseAllMessageBoxes();
    EXPECT_EQ(a->closeCalls, 2);
    EXPECT_EQ(b->closeCalls, 2);
    m_handler->AddMessageBox(nullptr);
    EXPECT_EQ(a.use_count(), 2);
    Add(3, IMessageBox::CategoryOther);
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_EQ(b.use_count(), 2);
}

// A box whose close handling adds another box to the same handler.
class ReenteringBox : public FakeMessageBox
{
public:
    ReenteringBox(CKLMessageBoxHandler& handler) : FakeMessageBox(1, 0), m_handler(handler) {}
    void Close() override
    {
        FakeMessageBox::Close();
        m_handler.AddMessageBox(std::make_shared<FakeMessageBox>(2, 0));
    }

private:
    CKLMessageBoxHandler& m_handler;
};

TEST_F(MessageBoxHandlerTest, CloseAllLetsABoxCallBackIntoTheHandler)
{
    const auto box = std::make_shared<ReenteringBox>(*m_handler);
    m_handler->AddMessageBox(box);
    m_handler->CloseAllMessageBoxes();
    EXPECT_EQ(box->closeCalls, 1);
}

}  // namespace
}  // namespace klshared
