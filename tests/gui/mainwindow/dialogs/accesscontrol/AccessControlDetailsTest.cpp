#include "gui/mainwindow/dialogs/accesscontrol/AccessControlDetailsBaseController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/mainwindow/dialogs/AccessControlWrapper.h"
#include "gui/mainwindow/dialogs/password/PasswordDialogController.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ControlViews.h"
#include "tests/gui/support/GuiSettingsFixture.h"

namespace klgui
{
namespace
{

using Titles = std::vector<std::wstring>;
constexpr const char* kValue = AccessControlDetailsBaseController::kValueColumn;
constexpr const char* kTitle = AccessControlDetailsBaseController::kTitleColumn;

class DetailsDialogTest : public ::testing::Test
{
protected:
    std::shared_ptr<AccessControlDetailsCommonController> Open(const AccessControlWrapper& record)
    {
        auto dialog = std::make_shared<AccessControlDetailsCommonController>();
        dialog->SetAccessControl(record);
        dialog->BeginSheet(m_parent->GetNumber(), [this](int code) { m_codes.push_back(code); });
        return dialog;
    }

    static AccessControlWrapper Custom(unsigned kind)
    {
        AccessControlWrapper wrapper(kind);
        wrapper.SetAccessControlType(3);
        return wrapper;
    }

    static Titles TitlesOf(const AccessControlDetailsBaseController& dialog)
    {
        Titles titles;
        for (std::size_t row = 0; row < dialog.NumberOfRows(); ++row)
        {
            titles.push_back(dialog.ObjectValue(kTitle, row));
        }
        return titles;
    }

    kltest::GuiSettingsFixture m_settings;
    std::shared_ptr<klplatform::HeadlessWindow> m_parent =
        klplatform::HeadlessWindow::Create("Main");
    std::vector<int> m_codes;
};

TEST_F(DetailsDialogTest, SevenRowsForTheIncomingSideSixForTheOutgoingOne)
{
    const auto incoming = Open(Custom(1));
    EXPECT_EQ(TitlesOf(*incoming),
              (Titles{L"View my screen", L"Control my computer", L"Transfer files with my computer",
                      L"Disable my input", L"Control a further Kolmarinth from my computer",
                      L"Share files with my computer through the file box", L"Switch sides"}));
    // Incoming input has no "At start".
    EXPECT_EQ(incoming->GetEntries()[3]->GetPossibleValues().size(), 3u);
    const auto outgoing = Open(Custom(0));
    EXPECT_EQ(outgoing->NumberOfRows(), 6u);
    EXPECT_EQ(outgoing->GetEntries()[3]->GetPossibleValues().back(), L"At start");
    EXPECT_EQ(outgoing->ObjectValue("Other", 0), L"");
    EXPECT_EQ(outgoing->ObjectValue(kValue, 99), L"");
    EXPECT_EQ(outgoing->GetDescriptionCaptionValue(), L"Choose what is allowed in this session.");
    incoming->CloseDialogCancel();
    outgoing->CloseDialogCancel();
}

TEST_F(DetailsDialogTest, OkWritesTheChoicesIntoItsOwnCopyAndCancelDiscardsThem)
{
    AccessControlWrapper opener = Custom(0);
    const auto dialog = Open(opener);
    const auto& window = dialog->GetWindow();
    // The person chooses in the window's pop-ups.
    const auto remote = klplatform::FindPopUp(window->GetContentView(), "Remote control");
    ASSERT_TRUE(remote);
    EXPECT_EQ(window->GetLabel("Remote control"), "Allowed \u25be");
    ASSERT_TRUE(remote->ChooseTitled("Denied"));
    ASSERT_TRUE(klplatform::FindPopUp(window->GetContentView(), "Disable the partner's input")
                    ->ChooseTitled("At start"));
    ASSERT_TRUE(klplatform::FindPopUp(window->GetContentView(), "Share files through the file box")
                    ->ChooseTitled("Denied"));
    // A choice outside the row's list is ignored.
    dialog->SetObjectValue(kValue, 1, 7);
    dialog->SetObjectValue(kTitle, 1, 0);
    EXPECT_EQ(dialog->ObjectValue(kValue, 1), L"Denied");
    dialog->CloseDialogOK();
    EXPECT_EQ(m_codes, std::vector<int>{1});
    const auto& copy = *dialog->CommonAccessControl();
    EXPECT_EQ(copy.GetRemoteControlAccess(), 2u);
    EXPECT_EQ(copy.GetDisableRemoteInputAccess(), 0u);
    EXPECT_TRUE(copy.IsDisableRemoteInputAtStart());
    EXPECT_EQ(copy.GetShareMyFilesAccess(), 2u);
    EXPECT_EQ(copy.GetShareFilesWithMeAccess(), 2u);
    EXPECT_EQ(opener.GetRemoteControlAccess(), 0u) << "the opener's wrapper is untouched";

    const auto cancelled = Open(opener);
    klplatform::FindPopUp(cancelled->GetWindow()->GetContentView(), "Remote control")
        ->ChooseTitled("Denied");
    cancelled->CloseDialogCancel();
    EXPECT_EQ(cancelled->CommonAccessControl()->GetRemoteControlAccess(), 0u);
}

TEST_F(DetailsDialogTest, ARowWhoseValueIsNoneOfItsChoicesStoresNothing)
{
    // Confirm is no choice of the file-box row (Full or Deny).
    AccessControlWrapper record = Custom(1);
    record.SetShareMyFilesAccess(1);
    record.SetShareFilesWithMeAccess(0);
    record.SetChangeDirectionAccess(1);
    const auto dialog = Open(record);
    EXPECT_EQ(dialog->GetEntries()[5]->SelectedIndex(), AccessControlDetailsEntry::kNotFound);
    dialog->CloseDialogOK();
    const auto& copy = *dialog->CommonAccessControl();
    EXPECT_EQ(copy.GetShareMyFilesAccess(), 1u);
    EXPECT_EQ(copy.GetShareFilesWithMeAccess(), 0u);
    EXPECT_EQ(copy.GetChangeDirectionAccess(), 1u);
}

TEST_F(DetailsDialogTest, APresetIsShownReadOnlyUnderItsCaption)
{
    const struct
    {
        unsigned profile;
        const wchar_t* caption;
        const char* remoteControl;
    } cases[] = {
        {0, L"Full access: everything is allowed.", "Allowed"},
        {1, L"Confirm all: every action needs a confirmation first.", "After confirmation"},
        {2, L"View and show: the screen can be seen, nothing else is allowed.", "Denied"},
        {4, L"", "After confirmation"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.profile);
        AccessControlWrapper record(0);
        record.SetAccessControlType(c.profile);
        const auto dialog = Open(record);
        EXPECT_TRUE(dialog->IsViewOnly());
        EXPECT_EQ(dialog->GetDescriptionCaptionValue(), c.caption);
        EXPECT_EQ(dialog->GetWindow()->GetLabel("Remote control"), c.remoteControl);
        EXPECT_FALSE(
            klplatform::FindPopUp(dialog->GetWindow()->GetContentView(), "Remote control"));
        dialog->SetObjectValue(kValue, 1, 0);
        dialog->CloseDialogOK();
        EXPECT_TRUE(dialog->CommonAccessControl()->IsEqualToAccessControl(record))
            << "OK of a read-only table writes nothing";
    }
}

TEST_F(DetailsDialogTest, ThePasswordDialogConnectsWithTheRecordChosenInItsDetails)
{
    auto password = std::make_shared<PasswordDialogController>(L"pw", 0, [] { return false; });
    password->BeginSheet(m_parent->GetNumber(), [this](int code) { m_codes.push_back(code); });
    password->SetConnectionMode(1);
    ASSERT_TRUE(klplatform::FindPopUp(password->GetWindow()->GetContentView(), "Access control")
                    ->ChooseTitled("Custom settings"));
    password->ClickACDetails();
    const auto details = password->GetDetails();
    ASSERT_TRUE(details);
    EXPECT_EQ(details->GetWindow()->GetState().sheetParent, password->GetWindow()->GetNumber());
    klplatform::FindPopUp(details->GetWindow()->GetContentView(), "Remote control")
        ->ChooseTitled("Denied");
    details->CloseDialogOK();
    EXPECT_FALSE(password->GetDetails());
    // OK of the simple view keeps what the user chose rather than reloading
    // the stored profile.
    password->CloseDialogOK();
    EXPECT_EQ(password->GetAccessControl().GetAccessControlType(), 3u);
    EXPECT_EQ(password->GetAccessControl().GetRemoteControlAccess(), 2u);
    EXPECT_EQ(m_codes, std::vector<int>{1});
}

TEST_F(DetailsDialogTest, ClosingThePasswordDialogEndsItsDetailsWithoutTakingThem)
{
    for (const bool ok : {false, true})
    {
        auto password = std::make_shared<PasswordDialogController>(L"pw", 3, [] { return false; });
        password->BeginSheet(m_parent->GetNumber(), [](int) {});
        password->SetConnectionMode(1);
        password->ClickACDetails();
        const std::weak_ptr<AccessControlDetailsCommonController> details = password->GetDetails();
        klplatform::FindPopUp(details.lock()->GetWindow()->GetContentView(), "Remote control")
            ->ChooseTitled("Denied");
        ok ? password->CloseDialogOK() : password->CloseDialogCancel();
        EXPECT_FALSE(password->GetDetails());
        EXPECT_TRUE(details.expired());
        EXPECT_EQ(password->GetAccessControl().GetRemoteControlAccess(), 0u);
    }
}

TEST_F(DetailsDialogTest, ALockedProfileTakesNoEditFromItsDetails)
{
    m_settings.Set(L"Security_Adminrights", true);
    m_settings.Set(L"AccessControl\\AC_Client_AccessControlType", 3);
    auto password = std::make_shared<PasswordDialogController>(L"pw", 0, [] { return false; });
    password->BeginSheet(m_parent->GetNumber(), [](int) {});
    password->SetConnectionMode(1);
    EXPECT_FALSE(password->GetAccessControlEnabled()) << "no administrator";
    const auto choice =
        klplatform::FindPopUp(password->GetWindow()->GetContentView(), "Access control");
    EXPECT_FALSE(choice->ChooseTitled("Full Access"));
    EXPECT_FALSE(choice->GetToolTip().empty());
    password->ClickACDetails();
    klplatform::FindPopUp(password->GetDetails()->GetWindow()->GetContentView(), "Remote control")
        ->ChooseTitled("Denied");
    password->GetDetails()->CloseDialogOK();
    EXPECT_EQ(password->GetAccessControl().GetRemoteControlAccess(), 0u);
    password->CloseDialogCancel();
}

}  // namespace
}  // namespace klgui
