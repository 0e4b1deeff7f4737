// The application's own tables against the code that shows their texts:
// every identifier the product's sources name has an English text, the
// placeholders of a text are the ones its callers fill, and the German texts
// keep the placeholders of the English ones.

#include <gtest/gtest.h>

#include <boost/format.hpp>
#include <cctype>
#include <cwctype>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/text/StringsTable.h"
#include "app/text/TranslateStringID.h"
#include "tests/app/support/ProcessSetup.h"
#include "tests/support/TestBytes.h"

namespace
{

namespace fs = std::filesystem;

const std::string kSourceDir = KL_SOURCE_DIR;

// One language's table together with its identifiers in the order of the
// file (StringsTable itself only answers lookups).
struct LanguageTable
{
    StringsTable table;
    std::vector<std::wstring> ids;
    std::vector<std::size_t> badLines;
};

LanguageTable LoadLanguage(const std::string& language)
{
    const std::string content =
        kltest::ReadText(kSourceDir + "/app/resources/" + language + ".lproj/Localizable.strings");
    LanguageTable result;
    result.table = StringsTable::Parse(content, &result.badLines);
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line))
    {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, 5, "\"IDS_") != 0)
        {
            continue;
        }
        const std::size_t end = line.find('"', start + 1);
        if (end != std::string::npos)
        {
            const std::string id = line.substr(start + 1, end - start - 1);
            result.ids.emplace_back(id.begin(), id.end());
        }
    }
    return result;
}

// The folders of the source tree that are not part of the product.
bool IsOutsideTheProduct(const std::string& folder)
{
    static const std::set<std::string> kFolders = {"tests", "fuzz",    "bench", "docs",
                                                   "cmake", "scripts", "build"};
    return folder.empty() || folder[0] == '.' || kFolders.count(folder) != 0 ||
           folder.compare(0, 5, "build") == 0;
}

bool IsSourceFile(const fs::path& path)
{
    static const std::set<std::string> kExtensions = {".cpp", ".h", ".hpp", ".cc", ".mm"};
    return kExtensions.count(path.extension().string()) != 0;
}

// Every quoted "IDS_..." literal of the product's sources, with one file
// that names it.
std::map<std::string, std::string> IdentifiersInTheSources()
{
    std::map<std::string, std::string> found;
    for (const fs::directory_entry& top : fs::directory_iterator(kSourceDir))
    {
        if (!top.is_directory() || IsOutsideTheProduct(top.path().filename().string()))
        {
            continue;
        }
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top.path()))
        {
            if (!entry.is_regular_file() || !IsSourceFile(entry.path()))
            {
                continue;
            }
            const std::string content = kltest::ReadText(entry.path().string());
            for (std::size_t at = content.find("\"IDS_"); at != std::string::npos;
                 at = content.find("\"IDS_", at + 1))
            {
                std::size_t end = at + 1;
                while (
                    end < content.size() &&
                    (std::isalnum(static_cast<unsigned char>(content[end])) || content[end] == '_'))
                {
                    ++end;
                }
                if (end < content.size() && content[end] == '"')
                {
                    found.emplace(content.substr(at + 1, end - at - 1),
                                  fs::relative(entry.path(), kSourceDir).string());
                }
            }
        }
    }
    return found;
}

// The placeholders of a text as the code that fills it sees them: numbered
// ones (%1%) for boost::format and the literal replacements, plain ones (%s)
// for the message boxes, and any other use of "%".
struct Placeholders
{
    std::set<int> numbered;
    int plain = 0;
    std::vector<std::wstring> other;

    bool Empty() const { return numbered.empty() && plain == 0 && other.empty(); }
    bool operator==(const Placeholders& that) const
    {
        return numbered == that.numbered && plain == that.plain && other == that.other;
    }
};

std::ostream& operator<<(std::ostream& out, const Placeholders& placeholders)
{
    out << "numbered {";
    for (const int number : placeholders.numbered)
    {
        out << " " << number;
    }
    out << " } plain " << placeholders.plain << " other {";
    for (const std::wstring& directive : placeholders.other)
    {
        out << " " << std::string(directive.begin(), directive.end());
    }
    return out << " }";
}

Placeholders PlaceholdersOf(const std::wstring& text)
{
    Placeholders result;
    for (std::size_t at = 0; at < text.size(); ++at)
    {
        if (text[at] != L'%')
        {
            continue;
        }
        std::size_t end = at + 1;
        while (end < text.size() && std::iswdigit(text[end]))
        {
            ++end;
        }
        if (end > at + 1 && end < text.size() && text[end] == L'%')
        {
            result.numbered.insert(std::stoi(text.substr(at + 1, end - at - 1)));
            at = end;
        }
        else if (at + 1 < text.size() && text[at + 1] == L's')
        {
            ++result.plain;
            ++at;
        }
        else
        {
            result.other.push_back(text.substr(at, 2));
            ++at;
        }
    }
    return result;
}

Placeholders Numbered(std::set<int> numbers)
{
    Placeholders result;
    result.numbered = std::move(numbers);
    return result;
}

Placeholders Plain(int count)
{
    Placeholders result;
    result.plain = count;
    return result;
}

// The texts whose callers fill in arguments, with the placeholders they
// fill; every other text must have none, or its "%" would be shown as it is.
const std::map<std::wstring, Placeholders>& TextsWithArguments()
{
    static const std::map<std::wstring, Placeholders> kTexts = []
    {
        std::map<std::wstring, Placeholders> texts = {
            // Status line: boost::format with the first and second text.
            {L"IDS_STATUS_AUTHENTICATION_BLOCKED", Numbered({1})},
            {L"IDS_STATUS_PARTNER_BLOCKED", Numbered({1})},
            {L"IDS_STATUS_SESSION_PARTNER_LOST", Numbered({1})},
            {L"IDS_LOG_FOLDER_NOT_OPENED", Numbered({1})},
            {L"IDS_STATUS_SESSIONCLOSED", Numbered({1})},
            {L"IDS_STATUS_SESSIONCLOSED_EX", Numbered({1, 2})},
            {L"IDS_STATUS_LANPORTINUSE", Numbered({1})},
            // The sentence of a helper program that cannot run: its path,
            // the reason, the build folder and the build target.
            {L"IDS_STATUS_HELPERMISSING", Numbered({1})},
            {L"IDS_STATUS_PATTERN_SCREEN", Numbered({1})},
            {L"IDS_HELPER_PROGRAM_MISSING", Numbered({1, 2, 3, 4})},
            {L"IDS_WINDOW_MODULE_MISSING", Numbered({1, 2, 3, 4})},
            {L"IDS_SP_FINISHED", Numbered({1})},
            // Both a status text (boost::format) and the text of a message
            // box (plain replacements): only "%s" serves both.
            {L"IDS_NO_CONNECTION_ERROR", Plain(1)},
            // Connect errors: the first "%1%" replaced.
            {L"IDS_STATUS_MSG_NOROUTE_IdNotFound", Numbered({1})},
            {L"IDS_STATUS_MSG_NOROUTE_MeetingIdNotFound", Numbered({1})},
            {L"IDS_STATUS_MSG_NOROUTE_QC_DENIED", Numbered({1})},
            // Message boxes with replacements.
            {L"IDS_CONFIRM_PRESENTER_HANDOVER", Plain(1)},
            {L"IDS_REMOTE_REBOOT_MULTIUSER_WARNING", Plain(3)},
            // The clipboard's progress notice: boost::format with the percentage.
            {L"IDS_CLIPBOARD_SENDING", Numbered({1})},
            // The clipboard download window's rows: the entry and the folder,
            // the sizes done and in all, the remaining time, a count.
            {L"IDS_PASTEBOARD_PROGRESS_TITLE", Numbered({1, 2})},
            {L"IDS_PASTEBOARD_PROGRESS_TOTAL_ESTIMATING", Numbered({1, 2})},
            {L"IDS_PASTEBOARD_PROGRESS_TOTAL_WITH_TIME", Numbered({1, 2, 3})},
            {L"IDS_PASTEBOARD_PROGRESS_ABOUT_X_MINUTES", Numbered({1})},
            {L"IDS_PASTEBOARD_PROGRESS_ABOUT_X_HOURS", Numbered({1})},
            {L"IDS_PASTEBOARD_PROGRESS_ABOUT_X_DAYS", Numbered({1})},
            // The server transfer log's lines (boost::format; a second
            // argument that a text does not use is left out) and questions.
            {L"IDS_FT_SRV_MSG_ALLOWED", Numbered({1})},
            {L"IDS_FT_SRV_MSG_DENIED", Numbered({1})},
            {L"IDS_FT_SRV_MSG_FOLDER_CHANGED", Numbered({1})},
            {L"IDS_FT_SRV_MSG_ERROR_GET_FOLDER", Numbered({1})},
            {L"IDS_FT_SRV_MSG_ERROR_GET_FOLDER_DENIED", Numbered({1})},
            {L"IDS_FT_SRV_MSG_FOLDER_CREATED", Numbered({1})},
            {L"IDS_FT_SRV_MSG_OBJECT_RENAMED", Numbered({1, 2})},
            {L"IDS_FT_SRV_MSG_FILE_DELETED", Numbered({1})},
            {L"IDS_FT_SRV_MSG_FOLDER_DELETED", Numbered({1})},
            {L"IDS_FT_ERROR_REMOVE_FOLDER", Numbered({1})},
            {L"IDS_FT_SRV_MSG_SEND_FILE", Numbered({1})},
            {L"IDS_FT_SRV_MSG_WRITE_FILE", Numbered({1})},
            {L"IDS_FT_SRV_MSG_RESUME_FILE", Numbered({1})},
            {L"IDS_FT_SRV_MSG_SKIP", Numbered({1})},
            {L"IDS_FT_SRV_MSG_ERROR_GET_FILE", Numbered({1})},
            {L"IDS_FT_SERVER_DOWNLOAD_DENIED", Numbered({1, 2, 3})},
            {L"IDS_FT_SERVER_UPLOAD_DENIED", Numbered({1, 2, 3})},
            {L"IDS_FT_SERVER_DELETE_DENIED", Numbered({1, 2, 3})},
            {L"IDS_FT_SERVER_RENAME_DENIED", Numbered({1, 2})},
            {L"IDS_FT_SERVER_NEW_FOLDER_DENIED", Numbered({1})},
            // The client's transfer log lines (boost::format).
            {L"IDS_FT_MSG_SYSTEM_REPORT", Numbered({1})},
            {L"IDS_FT_MSG_SERVER_ERROR_COMMAND", Numbered({1})},
            {L"IDS_FT_LOG_RENAME_REMOTE_FOLDER", Numbered({1, 2})},
            {L"IDS_FT_LOG_RENAME_REMOTE_FILE", Numbered({1, 2})},
            {L"IDS_FT_LOG_DELETE_REMOTE_FOLDER", Numbered({1})},
            {L"IDS_FT_LOG_DELETE_REMOTE_FILE", Numbered({1})},
            {L"IDS_FT_LOG_DELETE_LOCAL_FOLDER", Numbered({1})},
            {L"IDS_FT_LOG_DELETE_LOCAL_FILE", Numbered({1})},
            {L"IDS_FT_LOG_DELETE_ERROR", Numbered({1})},
            {L"IDS_FT_ASK_DELETE_ITEMS", Numbered({1})},
            {L"IDS_FT_LOG_CREATE_LOCAL_FOLDER", Numbered({1})},
            {L"IDS_FT_LOG_CREATE_REMOTE_FOLDER", Numbered({1})},
            {L"IDS_FT_LOG_DOWNLOAD_FILE", Numbered({1, 2, 3})},
            {L"IDS_FT_LOG_RESUME_DOWNLOAD", Numbered({1, 2, 3, 4})},
            {L"IDS_FT_LOG_DOWNLOAD_SKIP_IDENTICAL", Numbered({1})},
            {L"IDS_FT_LOG_DOWNLOAD_CANCELLED", Numbered({1, 2, 3, 4})},
            {L"IDS_FT_LOG_DOWNLOAD_OUTSIDE_TARGET", Numbered({1})},
            {L"IDS_FT_LOG_UPLOAD_FILE", Numbered({1, 2, 3})},
            {L"IDS_FT_LOG_RESUME_UPLOAD", Numbered({1, 2, 3, 4})},
            {L"IDS_FT_LOG_UPLOAD_SKIP_IDENTICAL", Numbered({1})},
            {L"IDS_FT_LOG_UPLOAD_CANCELLED", Numbered({1, 2, 3, 4})},
            // The client's progress window (boost::format).
            {L"IDS_FT_STRING_DOWNLOAD_FROM", Numbered({1})},
            {L"IDS_FT_STRING_UPLOAD_TO", Numbered({1})},
            {L"IDS_FT_STRING_REMOVE_ITEMS", Numbered({1})},
            {L"IDS_FT_STRING_PROCESS", Numbered({1, 2, 3, 4, 5})},
            {L"IDS_FT_STRING_DELETE_STATUS", Numbered({1, 2, 3, 4, 5, 6})},
            {L"IDS_FT_STRING_REMOVE_FILE", Numbered({1})},
            {L"IDS_FT_STRING_CURRENT_FOLDER", Numbered({1})},
            // A widget's header menu: "Close <the widget's title>".
            {L"IDS_WIDGET_MENU_CLOSE", Numbered({1})},
            // The boxes of a request to join a running session: the name of
            // the one who asks.
            {L"IDS_MEETING_POCKETMEET_TITLE_P1", Numbered({1})},
            {L"IDS_REMOTECONTROL_POCKETMEET_TITLE_P1", Numbered({1})},
            {L"IDS_VIDEOCHAT_POCKETMEET_ASK_CONFIRMATION_P1", Numbered({1})},
            {L"IDS_VIDEOCHAT_POCKETMEET_ASK_COUNTERINVITE_P1", Numbered({1})},
            {L"IDS_VIDEOCHAT_POCKETMEET_ASK_INVITE_P1", Numbered({1})},
            // The invitation's wait notice: the invited partner.
            {L"IDS_ACCESS_WAIT_FOR_CONFIRMATION", Numbered({1})},
            // The client's window and questions (boost::format).
            {L"IDS_FT_CLIENT_TITLE", Numbered({1})},
            {L"IDS_FT_FILE_ALREADY_EXISTS", Numbered({1, 2, 3, 4, 5, 6, 7})},
            {L"IDS_FT_ERROR_OPEN_FAILED", Numbered({1, 2})},
            {L"IDS_FT_ERROR_FILE", Numbered({1, 2})},
            {L"IDS_FT_ERROR_WRITE_FAILED", Numbered({1, 2})},
            {L"IDS_FT_ERROR_GENERAL_REMOTE", Numbered({1, 2, 3})},
            {L"IDS_FT_ERROR_CREATE_FOLDER", Numbered({1, 2})},
            // Literal replacement of %1%.%2% (major and minor version).
            {L"IDS_LOGIN_PARTNER_OLD_VERSION_TEXT", Numbered({1, 2})},
            // boost::format and the literal %1%/%2% replacement.
            {L"IDS_FS_APPLY_FOR_CONFLICTS", Numbered({1})},
            // The file-share widget's messages: the limit, the file and its
            // owner.
            {L"IDS_FS_FILESIZE_ERROR", Numbered({1})},
            {L"IDS_FS_TOO_MANY_FILES", Numbered({1})},
            {L"IDS_FS_DOWLOADINGFILE_NOT_AVAILABLE", Numbered({1, 2})},
            {L"IDS_DOWNLOADING_NOT_AVAILABLE", Numbered({1})},
            {L"IDS_FS_ACCESS_DENIED_ERROR", Numbered({1})},
            {L"IDS_FS_WRITEFILE_ERROR", Numbered({1})},
            // Its items: the owner, the chosen path of a failed copy.
            {L"IDS_FS_FILE_FROM_USER", Numbered({1})},
            {L"IDS_FS_DIR_FROM_USER", Numbered({1})},
            {L"IDS_FS_SAVECOPY_ERROR", Numbered({1})},
            // The back monitor's pop-up: the monitor's number.
            {L"IDS_PRESENTING_MONITOR_I", Numbered({1})},
            {L"IDS_SENDFILE_MORE_FILES_QUESTION", Numbered({1, 2, 3})},
            // The send-file module's status and errors, and the partner's
            // name when a supporter connected.
            {L"IDS_SENDFILE_ABORT_TRANSFER_MESSAGE", Numbered({1})},
            {L"IDS_SENDFILE_RECV_OPERATION_IN_PROGRESS", Numbered({1, 2})},
            {L"IDS_SENDFILE_WRITEFILE_ERROR", Numbered({1})},
            {L"IDS_SENDFILE_FILESIZE_ERROR", Numbered({1})},
            {L"IDS_SENDFILE_ACCESS_DENIED_ERROR", Numbered({1})},
            {L"IDS_USER_CONNECTED", Numbered({1})},
            {L"IDS_SESSREC_CANCEL_SAVE", Numbered({1})},
            {L"IDS_SP_ERROR_SAVE_FAILED", Numbered({1, 2})},
            {L"IDS_SP_ERROR_SAVE_FAILED2", Numbered({1})},
            {L"IDS_WINLOGIN_SHORT_PASSWORD", Numbered({1})},
            {L"IDS_DIAL_TEXT_P2", Numbered({1, 2})},
            {L"IDS_VIDEOCHAT_N_PARTNERS_TITLE_P1", Numbered({1})},
            {L"IDS_PROXY_AUTH_DESCRIPTION_TEMPLATE", Numbered({1})},
            {L"IDS_PROXY_AUTH_DESCRIPTION_MESSAGE", Numbered({1})},
            {L"IDS_VERSION_DATE", Numbered({1, 2})},
            {L"IDS_SESSION_TIMEOUT_TIMED_OUT", Numbered({1})},
            // The application selection: the name of the application pointed at.
            {L"IDS_APPLICATIONSELECTION_SELECTION_TEXT", Numbered({1})},
            {L"IDS_SESSION_TIMEOUT_TIMING_OUT", Numbered({1, 2})},
            // The waiting room and the web console's addresses.
            {L"IDS_CONNECTING_TO", Numbered({1})},
            {L"IDS_CONSOLE_URL_PREFIX", Numbered({1})},
            {L"IDS_CONSOLE_COMMENT_DURING_URL_2_P4", Numbered({1, 2, 3, 4})},
            {L"IDS_SHOW_MONITOR_I", Numbered({1})},
            // Titles of partner requests, filled with the partner's name.
            {L"IDS_CPH_FILETRANSFER_TITLE_P1", Numbered({1})},
            {L"IDS_PRESENTATION_POCKETMEET_TITLE", Numbered({1})},
            {L"IDS_REMOTE_CONTROL_POCKETMEET_TITLE", Numbered({1})},
            {L"IDS_SENDFILE_POCKETMEET_TITLE_P1", Numbered({1})},
            // The chat's upgrade notice, filled with the own account's name.
            {L"IDS_BETTER_CHAT_UPGRADE_NOTIFICATION_P1", Numbered({1})},
            // The session chat's headers (sender, addressee), the header
            // line (header, time) and the note of a line not sent.
            {L"IDS_CHATMSG_SENDERONLY_FORMAT", Numbered({1})},
            {L"IDS_CHATMSG_SENDERRECV_FORMAT", Numbered({1, 2})},
            {L"IDS_BUDDY_CHAT_MESSAGE_HEADER_TEMPLATE", Numbered({1, 2})},
            {L"IDS_CHAT_MESSAGE_NOT_SENT", Numbered({1})},
            // A contact chat's leave notice.
            {L"IDS_BUDDY_CHAT_LEAVETEXT", Numbered({1})},
            // The account's server errors, filled by its login run: the
            // validation mail's action, and the value the answer names.
            // The validation reminder: the days left, the resend button.
            {L"IDS_BUDDY_SERVERERROR_33", Numbered({1, 2})},
            {L"IDS_BUDDY_SERVERERROR_34", Numbered({1})},
            {L"IDS_BUDDY_SERVERERROR_40", Numbered({1})},
            {L"IDS_BUDDY_SERVERERROR_41", Numbered({1})},
            // The options pane's account section: the account's name, and
            // the company's.
            {L"IDS_SETTING_FOR_ACCOUNT", Numbered({1})},
            {L"IDS_SETTING_FOR_COMPANYACCOUNT", Numbered({1, 2})},
            // The participant list's unlock question: the first waiting
            // participant's name and how many others wait; the meeting
            // invitation's password line.
            {L"IDS_LOCKED_MEETING_CONFIRM_P1", Numbered({1})},
            {L"IDS_MEETING_CONFIRM_UNLOCK_ALL_P2", Numbered({1, 2})},
            {L"IDS_MEETING_INVITATION_PASSWORD", Numbered({1})},
            // The conference call's invitation: the dial-in number, the
            // session number and the page of further numbers.
            {L"IDS_CONFCALL_FORMAT_P3", Numbered({1, 2, 3})},
            // The admission question of a waiting participant's row: the
            // participant's name.
            {L"IDS_MEETING_UNLOCK", Numbered({1})},
            // The added-to-contacts question: the partner's name (and
            // second text).
            {L"IDS_BUDDY_ADD_REQUEST_INSTALL_FULLVERSION", Numbered({1})},
            // The options window's policy hint: who manages the settings.
            {L"IDS_POLICY_ENFORCED_HINT_P1", Numbered({1})},
            // The remote-control window's status bar: the partner's screen
            // as shown, its real size and the size it is scaled to; the
            // monitor shown of how many.
            {L"IDS_CLIENT_STATUS_SCREEN_SCALED", Numbered({1, 2, 3})},
            {L"IDS_CLIENT_STATUS_SCREEN_ACTUAL", Numbered({1, 2})},
            {L"IDS_CLIENT_STATUS_SCREEN_SHORT", Numbered({1, 2})},
            {L"IDS_CLIENT_STATUS_MONITOR_OF", Numbered({1, 2})},
        };
        // The time the block ends, put in by the connect-error code.
        Placeholders timePattern;
        timePattern.other = {L"%H", L"%M"};
        texts[L"IDS_STATUS_MSG_NOROUTE_TimeoutBlock"] = timePattern;
        return texts;
    }();
    return kTexts;
}

class InterfaceTextsTest : public ::testing::Test
{
protected:
    InterfaceTextsTest() : m_english(LoadLanguage("en")), m_german(LoadLanguage("de")) {}

    LanguageTable m_english;
    LanguageTable m_german;
};

TEST_F(InterfaceTextsTest, EveryIdentifierOfTheSourcesHasAnEnglishText)
{
    ASSERT_TRUE(m_english.badLines.empty()) << "first bad line " << m_english.badLines.front();
    const std::map<std::string, std::string> used = IdentifiersInTheSources();
    ASSERT_TRUE(used.count("IDS_OK")) << "the scan of " << kSourceDir << " found nothing";
    ASSERT_TRUE(used.count("IDS_STATUS_MSG_NOROUTE_IdNotFound"));

    for (const auto& [id, file] : used)
    {
        // A prefix the code completes at run time ("IDS_..._" + number).
        if (id.back() == '_')
        {
            continue;
        }
        if (!m_english.table.Lookup(std::wstring(id.begin(), id.end())))
        {
            ADD_FAILURE() << id << " (named in " << file << ") has no English text";
        }
    }
    // The account server's error numbers 1 to 82; 31 and 63 share the text
    // of 1, and 56 is the wrong-password text.
    for (int number = 1; number <= 82; ++number)
    {
        if (number == 31 || number == 56 || number == 63)
        {
            continue;
        }
        const std::wstring id = L"IDS_BUDDY_SERVERERROR_" + std::to_wstring(number);
        EXPECT_TRUE(m_english.table.Lookup(id)) << "server error " << number;
    }
}

TEST_F(InterfaceTextsTest, PlaceholdersAreTheOnesTheCallersFill)
{
    std::set<std::wstring> ids(m_english.ids.begin(), m_english.ids.end());
    for (const std::wstring& id : m_english.ids)
    {
        SCOPED_TRACE(std::string(id.begin(), id.end()));
        const std::wstring text = m_english.table.Lookup(id).value_or(L"");
        const auto expected = TextsWithArguments().find(id);
        const Placeholders found = PlaceholdersOf(text);
        if (expected == TextsWithArguments().end())
        {
            EXPECT_TRUE(found.Empty()) << found;
            continue;
        }
        EXPECT_EQ(expected->second, found);
        if (!found.other.empty())
        {
            continue;
        }
        // Formatting with exactly as many arguments as the callers give
        // neither throws nor loses an argument.
        const std::size_t count = found.numbered.size() + static_cast<std::size_t>(found.plain);
        boost::wformat format(text);
        std::vector<std::wstring> arguments;
        for (std::size_t index = 0; index < count; ++index)
        {
            arguments.push_back(L"<argument " + std::to_wstring(index + 1) + L">");
            format % arguments.back();
        }
        std::wstring formatted;
        EXPECT_NO_THROW(formatted = format.str());
        for (const std::wstring& argument : arguments)
        {
            EXPECT_NE(std::wstring::npos, formatted.find(argument));
        }
    }
    for (const auto& [id, placeholders] : TextsWithArguments())
    {
        EXPECT_TRUE(ids.count(id)) << std::string(id.begin(), id.end()) << " has no English text";
    }
}

TEST_F(InterfaceTextsTest, GermanTextsKeepTheEnglishPlaceholders)
{
    ASSERT_TRUE(m_german.badLines.empty());
    for (const std::wstring& id : m_german.ids)
    {
        SCOPED_TRACE(std::string(id.begin(), id.end()));
        const std::optional<std::wstring> english = m_english.table.Lookup(id);
        ASSERT_TRUE(english) << "a German text without an English one";
        EXPECT_EQ(PlaceholdersOf(*english), PlaceholdersOf(m_german.table.Lookup(id).value()));
    }
}

TEST_F(InterfaceTextsTest, AGermanUserSeesEnglishWhereAGermanTextIsMissing)
{
    std::vector<std::wstring> englishOnly;
    for (const std::wstring& id : m_english.ids)
    {
        if (!m_german.table.Lookup(id))
        {
            englishOnly.push_back(id);
        }
    }
    ASSERT_FALSE(englishOnly.empty());

    kltest::ProcessSetup setup;
    kltest::ProcessSetup::SetVariable("KL_RESOURCES_DIR", kSourceDir + "/app/resources");
    setup.SetArguments({"-AppleLanguages", "(de-DE, en)"});
    SetAppDelegateInitialized(true);
    ResetTranslationStateForTesting();
    EXPECT_EQ(L"de", TranslateStringID(L"IDS_LNG"));
    for (const std::wstring& id : englishOnly)
    {
        EXPECT_EQ(m_english.table.Lookup(id).value(), TranslateStringID(id.c_str()))
            << std::string(id.begin(), id.end());
    }
    SetAppDelegateInitialized(false);
    ResetTranslationStateForTesting();
}

}  // namespace
