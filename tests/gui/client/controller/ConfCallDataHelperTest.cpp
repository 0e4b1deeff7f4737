/*
 * Drives ConfCallDataHelper through its cycle of request, answer, cache and dial-in text without a
 * network. The helper sends its requests to a fake endpoint, where a test picks them up and
 * answers them, times them out or cancels them; time comes from a counter the test moves. Session
 * number and telephone list are separate requests that may be open together, so the fixture sorts
 * what was sent by kind. Once both have arrived the helper builds the text, using the country
 * chosen from the settings, the locale or the list's end. Settings and endpoint are installed
 * process-wide and have to be in place before the helper is created.
 */
#include "gui/client/controller/ConfCallDataHelper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/wire/BCommand.h"
#include "session/connect/ConferencePhoneNumberWire.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klgui
{
namespace
{
using klhelper::BCommand;
using ConfCallTelephoneEntry = ConfCallDataHelper::TelephoneEntry;
using ConfCallTelephoneList = ConfCallDataHelper::TelephoneList;
using Sent = kltest::FakeIpcEndpoint::Sent;

ConfCallTelephoneEntry ConfCallEntry(std::int32_t country, const std::wstring& name,
                                     const std::wstring& dialCode, const std::wstring& number,
                                     const std::wstring& note = L"")
{
    ConfCallTelephoneEntry entry;
    entry.number = country;
    entry.texts[ConfCallTelephoneEntry::kCountryName] = name;
    entry.texts[ConfCallTelephoneEntry::kDialCode] = dialCode;
    entry.texts[ConfCallTelephoneEntry::kTelephoneNumber] = number;
    entry.texts[ConfCallTelephoneEntry::kNote] = note;
    entry.value = 5;
    return entry;
}

// The stamped request travels inside the answer, as nothing else in it says which request it
// belongs to.
BCommand ConfCallAnswerTo(const Sent& request)
{
    return BCommand(ConfCallDataHelper::kRequestType, ConfCallDataHelper::kRequestClass,
                    std::make_shared<BCommand>(request.Stamped()));
}

void AddConfCallList(BCommand& answer, const ConfCallTelephoneList& list)
{
    // The list goes into parameter 1; a session number answer uses parameter 2 instead.
    answer.SetParamVector(1, list, klshared::WriteConferencePhoneNumber);
}

// The helper with the test's user settings, fake network side and clock; the
// locale names no country unless a test sets one.
class ConfCallDataHelperTest : public ::testing::Test
{
protected:
    // The endpoint is declared ahead of the object that installs it, so it already exists when
    // this initialiser runs.
    ConfCallDataHelperTest() : installed(endpoint)
    {
        klshared::SetUserSettings(settings);
        ConfCallDataHelper::Services services;
        services.clock = [this] { return now.load(); };
        services.incomingSessions = [this](std::uint8_t parameter, std::uint32_t value) {
            incomingMarks.push_back({parameter, value});
        };
        helper = ConfCallDataHelper::Create(services);
        helper->SetDataMissingCallback([this] { ++dataMissing; });
    }
    // This body runs before any member is destroyed, so the process-wide settings are withdrawn
    // while the helper and the settings object still exist.
    ~ConfCallDataHelperTest() override { klshared::SetUserSettings(nullptr); }

    // The requests sent since the last call, by their kind (parameter 3).
    std::vector<Sent> TakeRequests(std::uint32_t kind)
    {
        // TakeSent empties the endpoint, so requests of the other kind are kept in unclaimed for a
        // later call. With both kinds open, AnswerSessionNumber takes its own request and leaves
        // the list request for AnswerList to find.
        for (Sent& sent : endpoint->TakeSent())
        {
            unclaimed.push_back(sent);
        }
        std::vector<Sent> found;
        std::vector<Sent> others;
        for (Sent& sent : unclaimed)
        {
            (sent.command.GetParamUInt(3).second == kind ? found : others).push_back(sent);
        }
        unclaimed = others;
        return found;
    }
    // Drops both the requests still at the endpoint and those set aside earlier; clearing only one
    // of them would let an old request be counted later.
    void ForgetRequests()
    {
        endpoint->TakeSent();
        unclaimed.clear();
    }

    void AnswerSessionNumber(const std::wstring& number)
    {
        const auto requests = TakeRequests(ConfCallDataHelper::kRequestSessionNumber);
        // A failed ASSERT leaves only this function, not the calling test, which then goes on
        // without an answer.
        ASSERT_EQ(requests.size(), 1u);
        BCommand answer = ConfCallAnswerTo(requests[0]);
        answer.AddParam(2, number);
        ASSERT_TRUE(endpoint->Answer(answer));
    }

    void AnswerList(const ConfCallTelephoneList& list)
    {
        const auto requests = TakeRequests(ConfCallDataHelper::kRequestTelephoneList);
        ASSERT_EQ(requests.size(), 1u);
        BCommand answer = ConfCallAnswerTo(requests[0]);
        AddConfCallList(answer, list);
        ASSERT_TRUE(endpoint->Answer(answer));
    }

    void SetLastCountry(int country)
    {
        settings->SetProperty(L"Last_Tel_Conf_Country", klhelper::PropertyValue(country), true,
                              klhelper::ChangedByLogic);
    }

    kltest::SettingsTestHome home;
    // LC_ALL overrides the other locale variables, so the language of the machine running the
    // tests cannot pick a country.
    kltest::ScopedEnvironment noLocale{"LC_ALL", std::string("C")};
    std::shared_ptr<kltest::TestUserSettings> settings =
        std::make_shared<kltest::TestUserSettings>();
    std::shared_ptr<kltest::FakeIpcEndpoint> endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(2, 1);
    kltest::ScopedSessionEndpoint installed;
    // Counts seconds and moves only when a test changes it.
    std::atomic<std::int64_t> now{1000};
    std::vector<std::pair<std::uint8_t, std::uint32_t>> incomingMarks;
    int dataMissing = 0;
    // Declared after the clock, the counters and the endpoint, so it is destroyed before them and
    // its callbacks never refer to a member that is gone.
    std::shared_ptr<ConfCallDataHelper> helper;
    std::vector<Sent> unclaimed;
};

TEST_F(ConfCallDataHelperTest, TheTelephoneListIsRequestedOnceAndLocalised)
{
    std::vector<ConfCallTelephoneList> first;
    std::vector<ConfCallTelephoneList> second;
    helper->RequestPhoneList([&](const ConfCallTelephoneList& list) { first.push_back(list); });
    helper->RequestPhoneList([&](const ConfCallTelephoneList& list) { second.push_back(list); });

    // Reads the endpoint directly and not through TakeRequests, so a request of any kind would
    // show up in the count.
    const auto requests = endpoint->TakeSent();
    ASSERT_EQ(requests.size(), 1u) << "a second request while one is outstanding sends nothing";
    EXPECT_EQ(requests[0].command.GetCommandType(), 36);
    EXPECT_EQ(requests[0].command.GetParamUChar(254).second, 3);
    EXPECT_EQ(requests[0].command.GetParamUInt(3), std::make_pair(4u, 1u));
    EXPECT_EQ(requests[0].mask, 1u);
    EXPECT_TRUE(requests[0].withCallback);
    EXPECT_EQ(requests[0].timeoutSeconds, 10u);
    EXPECT_TRUE(incomingMarks.empty()) << "only the session number request marks incoming sessions";

    BCommand answer = ConfCallAnswerTo(requests[0]);
    // Three outcomes are covered: the first name is replaced by the text of a string ID, Russia
    // stays as it is, and Deutschland becomes Germany.
    AddConfCallList(answer, {ConfCallEntry(1, L"SkypeOut", L"99", L"+99 1"),
                             ConfCallEntry(2, L"Russia", L"7", L"+7 495"),
                             ConfCallEntry(3, L"Deutschland", L"49", L"+49 30")});
    ASSERT_TRUE(endpoint->Answer(answer));

    EXPECT_TRUE(first.empty()) << "the second request replaced the callback";
    ASSERT_EQ(second.size(), 1u);
    ASSERT_EQ(second[0].size(), 3u);
    const std::wstring internetName = TranslateStringID(L"IDS_COUNTRY_NAME_SKYPEOUT_CODE99");
    // Guards the comparison below, which would prove little if the lookup merely handed the ID
    // back.
    EXPECT_NE(internetName, L"IDS_COUNTRY_NAME_SKYPEOUT_CODE99") << "the English table has it";
    EXPECT_EQ(second[0][0].texts[ConfCallTelephoneEntry::kCountryName], internetName);
    EXPECT_EQ(second[0][1].texts[ConfCallTelephoneEntry::kCountryName], L"Russia");
    EXPECT_EQ(second[0][2].texts[ConfCallTelephoneEntry::kCountryName], L"Germany");
    // The translated names are stored too, not just passed to the callback.
    EXPECT_EQ(helper->GetPhoneList()[2].texts[ConfCallTelephoneEntry::kCountryName], L"Germany");

    // Cached: delivered at once, nothing sent.
    helper->RequestPhoneList([&](const ConfCallTelephoneList& list) { first.push_back(list); });
    // The callback runs inside RequestPhoneList itself, with no answer needed.
    EXPECT_EQ(first.size(), 1u);
    EXPECT_TRUE(endpoint->TakeSent().empty());
    EXPECT_EQ(dataMissing, 0);
}

TEST_F(ConfCallDataHelperTest, TheSessionNumberIsCachedForADay)
{
    std::vector<std::wstring> delivered;
    const auto keep = [&](const std::wstring& number) { delivered.push_back(number); };
    helper->RequestSessionNumber(keep);
    // Comparing the whole vector also proves that one request leaves exactly one mark.
    EXPECT_EQ(incomingMarks, (std::vector<std::pair<std::uint8_t, std::uint32_t>>{{66, 1}}));
    AnswerSessionNumber(L"m12-345-678");
    EXPECT_EQ(delivered, std::vector<std::wstring>{L"m12-345-678"});

    // The number was stored at 1000, so at 87400 its age is exactly 86400 seconds, the last age
    // that is still accepted.
    now += 86400;
    helper->RequestSessionNumber(keep);
    EXPECT_EQ(delivered.size(), 2u) << "a day old is still fresh";
    EXPECT_TRUE(endpoint->TakeSent().empty());

    // At 87401 the age is 86401. The request throws the old number away at once, so the getter is
    // empty even before the new answer arrives.
    now += 1;
    helper->RequestSessionNumber(keep);
    EXPECT_EQ(delivered.size(), 2u) << "86,401 seconds old is discarded";
    EXPECT_TRUE(helper->GetSessionNumber().empty());
    AnswerSessionNumber(L"m99-000-111");
    EXPECT_EQ(delivered.back(), L"m99-000-111");

    // A clock below the stored time cannot keep stale data alive.
    now -= 10;
    // The second number was stored at 87401 and the clock now reads 87391. An age of -10 counts as
    // stale, so a request goes out.
    helper->RequestSessionNumber(keep);
    EXPECT_EQ(TakeRequests(ConfCallDataHelper::kRequestSessionNumber).size(), 1u);
}

TEST_F(ConfCallDataHelperTest, FailedAnswersResetTheDataAndAllowANewRequest)
{
    // Each case names the kind to request, 2 for the session number and 1 for the list, the way
    // its answer goes wrong, and the log text that must follow.
    struct Case
    {
        const char* name;
        std::uint32_t kind;
        std::function<void(kltest::FakeIpcEndpoint&, const Sent&)> answer;
        const char* logLine;
    };
    const auto timeOut = [](kltest::FakeIpcEndpoint& fake, const Sent& request)
    { ASSERT_TRUE(fake.TimeOut(request.id)); };
    // Cancels by number and not by request ID, which is why the request goes unused.
    const auto cancel = [](kltest::FakeIpcEndpoint& fake, const Sent&) { fake.CancelFor(1); };
    // The answer has neither parameter 1 nor 2, so the same lambda serves as missing data for both
    // kinds.
    const auto empty = [](kltest::FakeIpcEndpoint& fake, const Sent& request)
    { ASSERT_TRUE(fake.Answer(ConfCallAnswerTo(request))); };
    const auto cutEntry = [](kltest::FakeIpcEndpoint& fake, const Sent& request)
    {
        // The entry's bytes stop inside its telephone number: the entry must
        // not be completed from whatever follows.
        const auto whole =
            klshared::WriteConferencePhoneNumber(ConfCallEntry(4, L"A", L"43", L"1"));
        const auto cut = klhelper::ByteArrayTuple::Copy(whole.Data(), whole.Length() - 7);
        // A complete entry follows the cut one, giving a careless reader bytes to run on into. The
        // list must end up empty, so this intact entry is not kept either.
        const auto next = klshared::WriteConferencePhoneNumber(ConfCallEntry(5, L"B", L"32", L"2"));
        BCommand answer = ConfCallAnswerTo(request);
        // The items are already bytes, so the writer passes them through and the cut entry goes in
        // exactly as prepared.
        answer.SetParamVector(1, std::vector<klhelper::ByteArrayTuple>{cut, next},
                              [](const klhelper::ByteArrayTuple& item) { return item; });
        ASSERT_TRUE(fake.Answer(answer));
    };
    const auto badLength = [](kltest::FakeIpcEndpoint& fake, const Sent& request)
    {
        // Added as raw bytes, past the list writer, because the writer would not produce a list
        // whose length disagrees with its content.
        const std::uint8_t bytes[] = {0xFF, 0, 0, 0, 1, 2};
        BCommand answer = ConfCallAnswerTo(request);
        answer.AddParam(1, bytes, static_cast<std::int32_t>(sizeof bytes));
        ASSERT_TRUE(fake.Answer(answer));
    };
    const Case cases[] = {
        {"session number timed out", 2, timeOut,
         "Session number not received from master Server. Timeout/Canceled"},
        {"session number cancelled", 2, cancel,
         "Session number not received from master Server. Timeout/Canceled"},
        {"no session number", 2, empty, "No data for session number received from master server."},
        {"list timed out", 1, timeOut,
         "Telephone list not received from master Server. Timeout/Canceled"},
        {"list cancelled", 1, cancel,
         "Telephone list not received from master Server. Timeout/Canceled"},
        {"no list", 1, empty, "Cannot display country names, no list receieved!"},
        {"entry cut short", 1, cutEntry, "ConfCallDataHelper: telephone entry: cut short"},
        {"list length beyond the bytes", 1, badLength, "ConfCallDataHelper: BCommand"},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        // A new helper for each case starts with no request open. It has no incomingSessions
        // service, so the session number cases also show that this service may be left out.
        helper = ConfCallDataHelper::Create({[this] { return now.load(); }, nullptr});
        dataMissing = 0;
        helper->SetDataMissingCallback([this] { ++dataMissing; });
        // Both kinds are filled although only one is requested; finding both empty afterwards
        // shows that a failure in one also discards the other.
        helper->SetSessionNumber(L"old");
        helper->SetPhoneList({ConfCallEntry(1, L"X", L"43", L"0")});
        // Both cached kinds are dropped by any failure; make this kind stale
        // so that it is requested.
        now += 86401;
        // Clears what earlier cases left behind, so the count of one below refers to this request.
        ForgetRequests();
        std::vector<std::wstring> numbers;
        std::vector<ConfCallTelephoneList> lists;
        if (each.kind == 2)
        {
            helper->RequestSessionNumber([&](const std::wstring& n) { numbers.push_back(n); });
        }
        else
        {
            helper->RequestPhoneList([&](const ConfCallTelephoneList& l) { lists.push_back(l); });
        }
        const auto requests = TakeRequests(each.kind);
        ASSERT_EQ(requests.size(), 1u);

        // Opened after the request was sent, so the expected line has to come from handling the
        // answer.
        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        each.answer(*endpoint, requests[0]);
        EXPECT_TRUE(log.Contains(each.logLine)) << log.Text();
        // A failure is reported once through the data-missing callback, while the callback given
        // with the request is not run.
        EXPECT_EQ(dataMissing, 1);
        EXPECT_TRUE(numbers.empty());
        EXPECT_TRUE(lists.empty());
        EXPECT_TRUE(helper->GetSessionNumber().empty());
        EXPECT_TRUE(helper->GetPhoneList().empty());

        // The request flag is clear again: the next request goes out.
        if (each.kind == 2)
        {
            helper->RequestSessionNumber(nullptr);
        }
        else
        {
            helper->RequestPhoneList(nullptr);
        }
        EXPECT_EQ(TakeRequests(each.kind).size(), 1u);
        // Closes the request just sent, so it is not still open at the shared endpoint when the
        // next case cancels its own.
        endpoint->CancelFor(1);
    }
}

TEST_F(ConfCallDataHelperTest, TheDialInTextIsBuiltOnceWhenBothAnswersArrived)
{
    // With no country setting and no locale, the last entry is chosen: country 8 with +49 30 1234,
    // its note in brackets.
    const std::wstring expected =
        L"To join by telephone, call +49 30 1234 (local rate)"
        L"\r\nand enter the session number m12-345-678\r\n\r\n"
        L"Dial-in numbers for other countries are listed in the meeting invitation.\r\n\r\n";
    // The callback asks the helper again while its data is delivered.
    std::wstring seenInCallback = L"unset";
    // Calls back into the helper during delivery. If the helper held a non-recursive lock at that
    // point, this would hang or fail. The start value "unset" tells a callback that never ran from
    // one that got an empty text.
    helper->RequestSessionNumber([&](const std::wstring&)
                                 { seenInCallback = helper->GetDialInTextFor(0); });
    helper->RequestPhoneList([&](const ConfCallTelephoneList&)
                             { helper->GetSelectedCountryIndex(); });
    // The answers arrive in the opposite order to the requests; the text must wait for both
    // whichever comes first.
    AnswerList({ConfCallEntry(7, L"AT", L"43", L"+43 1 999", L"free"),
                ConfCallEntry(8, L"DE", L"49", L"+49 30 1234", L"local rate")});
    EXPECT_TRUE(helper->GetDialInTextFor(0).empty()) << "the session number is still missing";
    AnswerSessionNumber(L"m12-345-678");
    EXPECT_TRUE(seenInCallback.empty()) << "the callback runs before the text is built";
    EXPECT_EQ(helper->GetDialInTextFor(0), expected);

    // An argument other than 0 replaces the session number for this one result; 0 asks for the
    // stored text.
    EXPECT_EQ(helper->GetDialInTextFor(123),
              L"To join by telephone, call +49 30 1234 (local rate)"
              L"\r\nand enter the session number 123\r\n\r\n"
              L"Dial-in numbers for other countries are listed in the meeting invitation."
              L"\r\n\r\n");
    EXPECT_EQ(helper->GetDialInTextFor(0), expected) << "a number of its own stores nothing";

    // After a reset new data no longer rebuilds the text by itself.
    helper->ResetData();
    // ResetData left the finished text in place, and new values do not touch it. Only the explicit
    // BuildDialInText call below replaces it.
    helper->SetPhoneList({ConfCallEntry(9, L"US", L"1", L"+1 555")});
    helper->SetSessionNumber(L"m00-000-001");
    EXPECT_EQ(helper->GetDialInTextFor(0), expected);
    helper->BuildDialInText();
    // An empty note still leaves its brackets, so the number is followed by "()".
    EXPECT_NE(helper->GetDialInTextFor(0).find(L"+1 555 ()"), std::wstring::npos);
    EXPECT_NE(helper->GetDialInTextFor(0).find(L"m00-000-001"), std::wstring::npos);
}

TEST_F(ConfCallDataHelperTest, TheCountryComesFromTheSettingTheLocaleOrTheEnd)
{
    // The positions matter: two entries share dial code 49, at index 1 and 2, and the last entry
    // is index 3.
    const ConfCallTelephoneList list = {
        ConfCallEntry(10, L"A", L"43", L"1"), ConfCallEntry(11, L"B", L"49", L"2"),
        ConfCallEntry(12, L"C", L"49", L"3"), ConfCallEntry(13, L"D", L"1", L"4")};
    struct Case
    {
        const char* name;
        int lastCountry;
        const char* locale;
        ConfCallTelephoneList entries;
        int expected;
    };
    // In the first case, setting 13 matches D at index 3, where de_DE alone would have given 1.
    // Setting 99 matches no entry, so de_DE leads to code 49 and its first holder, index 1, and
    // de_AT to code 43, index 0. Brazil's code is not listed and "C" names no country, so both
    // fall back to index 3. An empty list gives -1.
    const Case cases[] = {
        {"last country wins over the locale", 13, "de_DE.UTF-8", list, 3},
        {"no setting match: the locale's first entry", 99, "de_DE.UTF-8", list, 1},
        {"locale of another listed country", 99, "de_AT.UTF-8", list, 0},
        {"no match at all: the last entry", 99, "pt_BR.UTF-8", list, 3},
        {"locale without a country", 99, "C", list, 3},
        {"no entries", 10, "de_DE.UTF-8", {}, -1},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        // Locale and setting are in place before the list is handed over, so the result holds
        // whether the helper picks the country on receiving the list or when asked. The helper is
        // reused, so each list must also replace the earlier choice.
        noLocale.Set(std::string(each.locale));
        SetLastCountry(each.lastCountry);
        helper->SetPhoneList(each.entries);
        EXPECT_EQ(helper->GetSelectedCountryIndex(), each.expected);
    }
}

TEST_F(ConfCallDataHelperTest, RequestsStartOnlyWhileLoggedInAndWithoutAText)
{
    // The login setting has not been written yet, and that alone must hold the requests back.
    helper->StartRequests();
    EXPECT_TRUE(endpoint->TakeSent().empty());

    settings->SetProperty(L"Is_Logged_In", klhelper::PropertyValue(true), true,
                          klhelper::ChangedByLogic);
    helper->StartRequests();
    // StartRequests sent both kinds; this takes the session number request and leaves the list
    // request set aside for the next line.
    AnswerSessionNumber(L"m1");
    AnswerList({ConfCallEntry(1, L"A", L"43", L"1")});
    ASSERT_FALSE(helper->GetDialInTextFor(0).empty());

    // Makes both cached values stale, so that fresh data cannot be the reason why nothing is sent.
    now += 86401;
    helper->StartRequests();
    EXPECT_TRUE(endpoint->TakeSent().empty()) << "a built text starts nothing";
    EXPECT_TRUE(unclaimed.empty());
}

TEST_F(ConfCallDataHelperTest, AnAnswerAfterTheHelperIsGoneDoesNothing)
{
    helper->RequestPhoneList([](const ConfCallTelephoneList&)
                             { FAIL() << "delivered to a destroyed helper"; });
    const auto requests = endpoint->TakeSent();
    ASSERT_EQ(requests.size(), 1u);
    // The request is still open at the endpoint, so its reply handler outlives the helper and must
    // notice that the helper is gone.
    helper.reset();
    BCommand answer = ConfCallAnswerTo(requests[0]);
    AddConfCallList(answer, {ConfCallEntry(1, L"A", L"43", L"1")});
    // True means the endpoint still found the request and accepted the answer; delivery to the
    // list callback would trip the FAIL above.
    EXPECT_TRUE(endpoint->Answer(answer));
}

TEST_F(ConfCallDataHelperTest, WithoutALinkTheRequestFailsAtOnce)
{
    // The fixture installed an endpoint, so it is taken away again after the helper was created;
    // the helper has to look it up at the time of the request.
    klshared::SetSettingsIpcEndpoint(nullptr);
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    helper->RequestPhoneList(nullptr);
    EXPECT_TRUE(log.Contains("no link to the network side")) << log.Text();
    // The failure is reported before RequestPhoneList returns, with no timeout to wait for.
    EXPECT_EQ(dataMissing, 1);
}

}  // namespace
}  // namespace klgui
