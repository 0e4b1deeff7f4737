#include "session/authentication/ConfirmationTexts.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/text/TranslateStringID.h"
#include "session/connect/CConnectParam.h"
#include "tests/support/ScopedEdition.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SettingsTestHome.h"

namespace klshared
{
namespace
{

// The application's English texts for one test.
class ConfirmationEnglishTexts
{
public:
    ConfirmationEnglishTexts() { ResetTranslationStateForTesting(); }
    ~ConfirmationEnglishTexts() { ResetTranslationStateForTesting(); }

private:
    kltest::SettingsTestHome m_home;
    kltest::ScopedEnvironment m_resources{"KL_RESOURCES_DIR", KL_SOURCE_RESOURCES_DIR};
};

// A partner whose two names and two numbers tell apart which of them a
// record took.
std::shared_ptr<CConnectParam> ConfirmationRequest(std::uint32_t mode, std::uint32_t kind,
                                                   bool smartAccess)
{
    auto param = CreateConnectParam(nullptr, false);
    param->connectionMode = mode;
    param->incoming.authenticationMode = kind;
    param->incoming.confirmAskAnyway = smartAccess;
    param->incoming.nearbySecret = L"nearby 25";
    param->partnerText4 = L"B\u00e4rbel";
    param->partnerName = L"Office PC";
    param->partnerNarrowText = "key 7";
    param->partnerID = 123456789;
    param->loginTokenValue = 4711;
    return param;
}

struct ExpectedRecord
{
    const char* name;
    std::uint32_t mode;
    std::uint32_t kind;
    bool smartAccess;
    bool modeChanged;
    std::uint32_t edition;
    bool incoming;
    const wchar_t* title;
    const wchar_t* question;
    bool presentation;
    std::uint32_t boxKind;
    std::uint32_t answerCode;
    std::uint32_t partnerNumber;
    const wchar_t* partnerName;
};

TEST(ConfirmationTextsTest, EachKindOfRequestGetsItsTextsNamesAndNumbers)
{
    ConfirmationEnglishTexts texts;
    const ExpectedRecord cases[] = {
        {"smart-access file transfer", 5, 0, true, false, 1, false,
         L"B\u00e4rbel wants to transfer files", L"Do you want to allow the file transfer?", false,
         9, 4, 4711, L"B\u00e4rbel"},
        {"smart-access remote control of a presentation", 9, 0, true, false, 1, false,
         L"B\u00e4rbel wants to access your computer",
         L"Do you want to allow access to your computer?", true, 9, 4, 4711, L"B\u00e4rbel"},
        {"switched to remote support", 1, 4, false, true, 1, false,
         L"Office PC wants to send you files", L"Do you want to receive the files?", false, 9, 4,
         123456789, L"Office PC"},
        // Only the editions that take unattended support see the switch.
        {"switched, in the meeting-join edition", 1, 4, false, true, 10, false,
         L"Office PC wants to access your computer",
         L"Do you want to allow access to your computer?", false, 9, 4, 123456789, L"Office PC"},
        {"presentation whatever the mode", 1, 2, false, false, 1, false,
         L"Office PC wants to show you a presentation", L"Do you want to show your screen?", true,
         8, 5, 123456789, L"Office PC"},
        {"access", 9, 4, false, false, 1, false, L"Office PC wants to access your computer",
         L"Do you want to allow access to your computer?", false, 9, 4, 123456789, L"Office PC"},
        {"another kind", 1, 3, false, false, 1, false, L"", L"", false, 0, 0, 123456789,
         L"Office PC"},
        // The incoming step: the second name first, by connection mode.
        {"incoming file transfer", 5, 0, false, false, 1, true,
         L"Office PC wants to transfer files", L"Do you want to allow the file transfer?", false, 9,
         4, 4711, L"Office PC"},
        {"incoming switched to remote support", 1, 0, false, true, 1, true,
         L"Office PC wants to send you files", L"Do you want to receive the files?", false, 9, 4,
         4711, L"Office PC"},
        {"incoming presentation", 9, 2, false, false, 1, true,
         L"Office PC wants to access your computer",
         L"Do you want to allow access to your computer?", true, 9, 4, 4711, L"Office PC"},
    };
    for (const auto& expected : cases)
    {
        SCOPED_TRACE(expected.name);
        kltest::ScopedEdition edition(expected.edition);
        const auto param = ConfirmationRequest(expected.mode, expected.kind, expected.smartAccess);
        param->SetModeChangedFlag(expected.modeChanged);
        const AskForConfirmationConfig record = expected.incoming
                                                    ? CreateIncomingConfirmationConfig(*param)
                                                    : CreateConfirmationConfig(*param);
        EXPECT_EQ(record.title, expected.title);
        EXPECT_EQ(record.question, expected.question);
        EXPECT_EQ(record.noAdmissionCheck, expected.presentation);
        EXPECT_EQ(record.firstCode, expected.boxKind);
        EXPECT_EQ(record.rejectionCode, expected.answerCode);
        EXPECT_EQ(record.thirdCode, expected.partnerNumber);
        EXPECT_EQ(record.partnerDisplayText, expected.partnerName);
        EXPECT_EQ(record.askAnyway, expected.smartAccess);
        EXPECT_EQ(record.partnerText, "key 7");
        EXPECT_EQ(record.nearbySecret, L"nearby 25");
    }
}

// Without a display name the smart-access record takes the second name,
// and the incoming one takes the display name without a second name.
TEST(ConfirmationTextsTest, AMissingNameFallsBackToTheOther)
{
    ConfirmationEnglishTexts texts;
    auto smart = ConfirmationRequest(5, 0, true);
    smart->partnerText4.clear();
    EXPECT_EQ(CreateConfirmationConfig(*smart).title, L"Office PC wants to transfer files");
    auto incoming = ConfirmationRequest(5, 0, false);
    incoming->partnerName.clear();
    EXPECT_EQ(CreateIncomingConfirmationConfig(*incoming).title,
              L"B\u00e4rbel wants to transfer files");
    // A name that looks like a format is inserted as it is.
    incoming->partnerName = L"%1% 100%";
    EXPECT_EQ(CreateIncomingConfirmationConfig(*incoming).title,
              L"%1% 100% wants to transfer files");
}

// The record travels to the interface as the message-box command and comes
// back field by field; a command without the parameters reads as empty.
TEST(ConfirmationTextsTest, TheRecordSurvivesTheMessageBoxCommand)
{
    ConfirmationEnglishTexts texts;
    const auto param = ConfirmationRequest(9, 0, true);
    const AskForConfirmationConfig record = CreateConfirmationConfig(*param);
    const klhelper::BCommand wire = record.ToCommand();
    EXPECT_EQ(wire.GetCommandType(), 17);
    const AskForConfirmationConfig back =
        AskForConfirmationConfig::FromCommand(klhelper::BCommand::FromBuffer(wire.Serialize()));
    EXPECT_EQ(back.askAnyway, record.askAnyway);
    EXPECT_EQ(back.noAdmissionCheck, record.noAdmissionCheck);
    EXPECT_EQ(back.partnerText, record.partnerText);
    EXPECT_EQ(back.partnerDisplayText, record.partnerDisplayText);
    EXPECT_EQ(back.question, record.question);
    EXPECT_EQ(back.title, record.title);
    EXPECT_EQ(back.nearbySecret, record.nearbySecret);
    EXPECT_EQ(back.firstCode, record.firstCode);
    EXPECT_EQ(back.rejectionCode, record.rejectionCode);
    EXPECT_EQ(back.thirdCode, record.thirdCode);
    EXPECT_EQ(wire.GetParam(0).Length(), 1u);
    EXPECT_EQ(wire.GetParam(9).Length(), 4u);

    const AskForConfirmationConfig empty =
        AskForConfirmationConfig::FromCommand(klhelper::BCommand(17));
    EXPECT_FALSE(empty.askAnyway);
    EXPECT_TRUE(empty.title.empty());
    EXPECT_TRUE(empty.partnerText.empty());
    EXPECT_EQ(empty.thirdCode, 0u);
}

}  // namespace
}  // namespace klshared
