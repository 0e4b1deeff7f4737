// The account's login answer: the account properties it carries and the
// complete contact list.
#include <cctype>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "app/dispatch/MainThreadCall.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/contacts/AccountOptions.h"
#include "gui/contacts/CBListRoot.h"
#include "gui/contacts/CBuddyClientReceive.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/network/FeatureMasks.h"

namespace klgui
{

namespace
{
namespace login
{

// Unlike AnswerUInt this keeps a missing value apart from 0, so that ReceivedLoginResponse can
// choose for each parameter between falling back to 0 and leaving the old value alone.
std::optional<std::uint32_t> LoginU32(const klhelper::BCommand& command, std::uint8_t number)
{
    const auto value = command.GetParamUInt(number);
    if (value.first != 4)
    {
        return std::nullopt;
    }
    return value.second;
}

bool InClass(const char* characterClass, char c)
{
    // A class is "d" (any digit), " " (a blank) or a range "ab".
    if (characterClass[0] == 'd' && characterClass[1] == 0)
    {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    }
    if (characterClass[0] == ' ' && characterClass[1] == 0)
    {
        return c == ' ';
    }
    // Both ends belong to the range. "19" therefore means one character from 1 to 9, not the
    // number nineteen, and "TT" admits the letter T alone.
    return c >= characterClass[0] && c <= characterClass[1];
}

// One field of the time: its alternatives in the order they are tried;
// the first one that lets the later fields match is taken, as a
// backtracking matcher takes it. An alternative is a sequence of character
// classes.
struct Field
{
    // One character class stands for one character of the text, so the length of an alternative is
    // also the number of characters it consumes.
    std::vector<std::vector<const char*>> alternatives;
};

// The fields of "%Y%m%dT%H%M%S" as the reader of that format spells them.
const std::vector<Field>& TimeFields()
{
    static const std::vector<Field> fields = {
        {{{"d", "d", "d", "d"}}},                                          // year
        {{{"11", "02"}, {"00", "19"}, {"19"}}},                            // month
        {{{"33", "01"}, {"12", "d"}, {"00", "19"}, {"19"}, {" ", "19"}}},  // day
        {{{"TT"}}},                                                        // separator
        {{{"22", "03"}, {"01", "d"}, {"d"}}},                              // hour
        {{{"05", "d"}, {"d"}}},                                            // minute
        {{{"66", "01"}, {"05", "d"}, {"d"}}},                              // second
    };
    return fields;
}

bool MatchAlternative(const std::vector<const char*>& alternative, const std::string& text,
                      std::size_t at)
{
    // Checked up front so that the loop below never reads past the end; near the end of the text a
    // shorter alternative may still fit.
    if (at + alternative.size() > text.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < alternative.size(); ++i)
    {
        char c = text[at + i];
        if (alternative[i][0] == 'T')
        {
            // The separator matches either case.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (!InClass(alternative[i], c))
        {
            return false;
        }
    }
    return true;
}

// The first match of the fields from `field` on, trying alternatives in
// order and going back to the next one when a later field fails.
bool MatchFrom(const std::string& text, std::size_t field, std::size_t at,
               std::vector<std::string>& values, std::size_t& end)
{
    // For "202411T101010" the month first takes "11", but no day can start at the T. The month
    // then falls back to "1", the day takes the other "1", and the result is 1 January 2024.
    const auto& fields = TimeFields();
    if (field == fields.size())
    {
        end = at;
        return true;
    }
    for (const auto& alternative : fields[field].alternatives)
    {
        if (!MatchAlternative(alternative, text, at))
        {
            continue;
        }
        // Overwritten when a later field fails and the next alternative is tried, so the values
        // are meaningful only after a return of true. The vector must already have one element per
        // field.
        values[field] = text.substr(at, alternative.size());
        if (MatchFrom(text, field + 1, at + alternative.size(), values, end))
        {
            return true;
        }
    }
    return false;
}

// Expects digits and blanks, which the patterns ensure for every field but the separator. The
// blank of a padded day is skipped: " 5" and "05" both give 5.
int FieldValue(const std::string& digits)
{
    int value = 0;
    for (const char c : digits)
    {
        if (c != ' ')
        {
            value = value * 10 + (c - '0');
        }
    }
    return value;
}

bool IsLeapYear(int year)
{
    // So 2024 and 2000 are leap years, while 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, as it is used as an index; the month patterns admit nothing else.
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

}  // namespace login
}  // namespace

// Turns the text into a time or returns nothing and puts the cause into reason, which stays
// untouched on success. The patterns limit single fields, and the checks after them cover what a
// pattern cannot see, such as the length of a month.
std::optional<boost::posix_time::ptime> CBuddyClientReceive::ReadLoginTime(const std::string& text,
                                                                           std::string& reason)
{
    std::vector<std::string> values(login::TimeFields().size());
    std::size_t end = 0;
    if (!login::MatchFrom(text, 0, 0, values, end))
    {
        reason = "time data '" + text + "' does not match format '%Y%m%dT%H%M%S'";
        return std::nullopt;
    }
    // The matcher is content with a matching beginning. "20240229T101530Z" gets this far with the
    // Z left over and is refused here.
    if (end != text.size())
    {
        reason = "unconverted data remains: " + text.substr(end);
        return std::nullopt;
    }
    const int year = login::FieldValue(values[0]);
    const int month = login::FieldValue(values[1]);
    const int day = login::FieldValue(values[2]);
    const int hour = login::FieldValue(values[4]);
    const int minute = login::FieldValue(values[5]);
    const int second = login::FieldValue(values[6]);
    if (year < 1)
    {
        reason = "year " + std::to_string(year) + " is out of range";
        return std::nullopt;
    }
    // The patterns let any month have 31 days: "20230231" matches, and is refused because February
    // 2023 has 28.
    if (day > login::DaysInMonth(year, month))
    {
        reason = "day is out of range for month";
        return std::nullopt;
    }
    // The pattern for seconds admits 60 and 61, so they are turned away here. Hours and minutes
    // need no such check, as their patterns end at 23 and 59.
    if (second > 59)
    {
        reason = "second must be in 0..59";
        return std::nullopt;
    }
    try
    {
        return boost::posix_time::ptime(boost::gregorian::date(static_cast<unsigned short>(year),
                                                               static_cast<unsigned short>(month),
                                                               static_cast<unsigned short>(day)),
                                        boost::posix_time::time_duration(hour, minute, second));
    }
    catch (const std::exception& error)
    {
        // The calendar here starts in 1400.
        reason = error.what();
        return std::nullopt;
    }
}

void CBuddyClientReceive::StartAccountUpgrade(bool resume, const klbuddytypes::tAccountProperties&)
{
    klhelper::Log(klhelper::LogFormat(L"CBuddyClientReceive: the account upgrade (%1%) is not "
                                      L"part of this build; the contact data stay as they are") %
                      (resume ? L"continued" : L"new"),
                  klhelper::LogLevelWarning);
}

void CBuddyClientReceive::ReceivedLoginResponse(const klhelper::BCommand& answer)
{
    const auto mainThread = GetMainThreadCall();
    // Off the main thread the answer is copied and this method posted again, since the reference
    // may be gone by the time it runs. Without a main-thread object the work is done on the
    // current thread.
    if (mainThread && !mainThread->IsMainThread())
    {
        const auto copy = std::make_shared<klhelper::BCommand>(answer);
        mainThread->PostAsync([copy] { ReceivedLoginResponse(*copy); });
        return;
    }
    const auto root = CBListRoot::GetInstance();
    if (!root)
    {
        return;
    }
    // Request numbers from before the login must not meet answers that come after it.
    ResetPendingRequests();

    // Works on a copy of the present properties. Parameters guarded by a presence test keep their
    // old value when missing, while account ID, encryption mode and session ID become 0.
    klbuddytypes::tAccountProperties account = root->GetAccountProperties();
    if (answer.HasParam(4))
    {
        account.loginName = answer.GetParamString(4).second;
    }
    account.accountID = login::LoginU32(answer, 6).value_or(0);
    account.encryptionMode = login::LoginU32(answer, 202).value_or(0);
    account.sessionID = login::LoginU32(answer, 22).value_or(0);
    // Falls back to the login name, which must therefore have been set above.
    account.displayName =
        answer.HasParam(33) ? answer.GetParamString(33).second : account.loginName;
    account.eMail = answer.GetParamString(23).second;
    // SetOptions below needs an object to work on, and a record may not have one yet.
    if (!account.options)
    {
        account.options = std::make_shared<klbuddytypes::AccountOptions>();
    }
    account.options->SetOptions(login::LoginU32(answer, 38).value_or(0), false);
    account.blackList = answer.GetParamVectorOfString(37).second;
    if (answer.HasParam(83))
    {
        account.text83 = answer.GetParamString(83).second;
    }
    if (const auto value = login::LoginU32(answer, 84))
    {
        account.companyRights = *value;
    }
    if (const auto value = login::LoginU32(answer, 95))
    {
        account.companyID = *value;
    }
    if (const auto value = login::LoginU32(answer, 209))
    {
        account.value209 = *value;
    }
    if (const auto value = login::LoginU32(answer, 210))
    {
        account.value210 = *value;
    }
    if (answer.HasParam(211))
    {
        std::string reason;
        // A time that cannot be read is logged and the earlier value kept; the login goes on.
        if (const auto time = ReadLoginTime(answer.GetParamStringA(211).second, reason))
        {
            account.time211 = *time;
        }
        else
        {
            klhelper::Log(klhelper::LogFormat(L"CBuddyClientReceive::ReceivedLoginResponse(): "
                                              L"from_iso_string: %1%") %
                              klhelper::Utf8ToWString(reason),
                          klhelper::LogLevelError);
        }
    }
    if (answer.HasParam(114))
    {
        account.pictureBaseURL = answer.GetParamStringA(114).second;
    }
    // Stored before the event is raised: the event has no payload, so slots have to fetch the new
    // properties from the root.
    root->SetAccountProperties(account);
    RaiseEvent(BC_ACCOUNT_PROPERTY, nullptr);

    const std::uint32_t features = klclientbase::GetSupportedFeatures(klshared::GetUserSettings());
    if ((features & kAccountUpgradeFeature) != 0)
    {
        // With the feature bit set, a mode of 2 or 3 starts a new upgrade and 0 continues one. A
        // mode of 1 needs neither.
        if ((account.encryptionMode & 0x2) != 0)
        {
            klhelper::Log(L"CBuddyClientReceive::ReceivedLoginResponse: Start AccountUpgrade",
                          klhelper::LogLevelInfo);
            StartAccountUpgrade(false, account);
        }
        else if ((root->GetAccountProperties().encryptionMode & 0x1) == 0)
        {
            klhelper::Log(L"CBuddyClientReceive::ReceivedLoginResponse: Continue AccountUpgrade",
                          klhelper::LogLevelInfo);
            StartAccountUpgrade(true, account);
        }
    }

    // The answer brings the complete list, so the old contents are removed first; entries that no
    // longer exist on the server would otherwise remain.
    root->Clear();
    UpdateBuddylist(answer, true, false);

    klhelper::Log(klhelper::LogFormat(L"Account Login complete, inCompany = %1%, with rights %2%") %
                      (account.companyID != 0) % account.companyRights,
                  klhelper::LogLevelInfo);
}

}  // namespace klgui
