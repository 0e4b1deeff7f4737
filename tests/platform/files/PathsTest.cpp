#include "platform/files/Paths.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/user/UserInfo.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{

using klplatform::FolderDomain;
using klplatform::FolderKind;

constexpr FolderDomain kUser = FolderDomain::User;
constexpr FolderDomain kMachine = FolderDomain::Machine;

// Every variable the folders depend on starts unset; a case sets those it
// names.
class PathsTest : public ::testing::Test
{
protected:
    using Environment = std::map<std::string, std::string>;

    PathsTest()
    {
        for (const char* name : {"KL_HOME", "HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME",
                                 "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        {
            m_variables.push_back(std::make_unique<kltest::ScopedEnvironment>(name, std::nullopt));
        }
    }

    void Apply(const Environment& environment)
    {
        for (const auto& variable : m_variables)
        {
            variable->Set(std::nullopt);
        }
        for (const auto& [name, value] : environment)
        {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }

    static std::string DatabaseHome()
    {
        std::string home = klplatform::UserInfo::Create()->HomeDirectory();
        while (home.size() > 1 && home.back() == '/')
        {
            home.pop_back();
        }
        return home;
    }

private:
    std::vector<std::unique_ptr<kltest::ScopedEnvironment>> m_variables;
};

const char* const kAnn = "/home/ann";

TEST_F(PathsTest, FolderOfEachKindAndDomain)
{
    // All four XDG variables at once, so that each row also shows that a kind
    // reads its own variable only.
    const Environment allXdg = {{"HOME", kAnn},
                                {"XDG_CONFIG_HOME", "/x/config"},
                                {"XDG_STATE_HOME", "/x/state/"},
                                {"XDG_DATA_HOME", "/x/data"},
                                {"XDG_CACHE_HOME", "/x/cache"}};
    struct Case
    {
        const char* what;
        Environment environment;
        FolderKind kind;
        FolderDomain domain;
        std::string expected;
    } cases[] = {
        // A user without XDG variables: the XDG defaults below $HOME.
        {"user defaults",
         {{"HOME", kAnn}},
         FolderKind::Preferences,
         kUser,
         "/home/ann/.config/kolmarinth"},
        {"user defaults",
         {{"HOME", kAnn}},
         FolderKind::Logs,
         kUser,
         "/home/ann/.local/state/kolmarinth"},
        {"user defaults",
         {{"HOME", kAnn}},
         FolderKind::ApplicationSupport,
         kUser,
         "/home/ann/.local/share/kolmarinth"},
        {"user defaults",
         {{"HOME", kAnn}},
         FolderKind::Caches,
         kUser,
         "/home/ann/.cache/kolmarinth"},
        {"home with a trailing slash",
         {{"HOME", "/home/ann/"}},
         FolderKind::Logs,
         kUser,
         "/home/ann/.local/state/kolmarinth"},
        {"home is the root folder",
         {{"HOME", "/"}},
         FolderKind::Preferences,
         kUser,
         "/.config/kolmarinth"},

        // Each XDG variable, when absolute, replaces its default.
        {"XDG set", allXdg, FolderKind::Preferences, kUser, "/x/config/kolmarinth"},
        {"XDG set, trailing slash", allXdg, FolderKind::Logs, kUser, "/x/state/kolmarinth"},
        {"XDG set", allXdg, FolderKind::ApplicationSupport, kUser, "/x/data/kolmarinth"},
        {"XDG set", allXdg, FolderKind::Caches, kUser, "/x/cache/kolmarinth"},
        {"another kind's variable set",
         {{"HOME", kAnn}, {"XDG_CONFIG_HOME", "/x/config"}},
         FolderKind::Logs,
         kUser,
         "/home/ann/.local/state/kolmarinth"},

        // Empty or relative counts as unset.
        {"XDG empty",
         {{"HOME", kAnn}, {"XDG_CONFIG_HOME", ""}},
         FolderKind::Preferences,
         kUser,
         "/home/ann/.config/kolmarinth"},
        {"XDG relative",
         {{"HOME", kAnn}, {"XDG_CONFIG_HOME", "x/config"}},
         FolderKind::Preferences,
         kUser,
         "/home/ann/.config/kolmarinth"},
        {"XDG relative",
         {{"HOME", kAnn}, {"XDG_STATE_HOME", "./state"}},
         FolderKind::Logs,
         kUser,
         "/home/ann/.local/state/kolmarinth"},
        {"XDG relative",
         {{"HOME", kAnn}, {"XDG_DATA_HOME", "data"}},
         FolderKind::ApplicationSupport,
         kUser,
         "/home/ann/.local/share/kolmarinth"},
        {"XDG relative",
         {{"HOME", kAnn}, {"XDG_CACHE_HOME", "~/.cache"}},
         FolderKind::Caches,
         kUser,
         "/home/ann/.cache/kolmarinth"},

        // Root's own folders are those of a user whose home is /root; the
        // machine-wide ones follow the file-system hierarchy.
        {"root, user domain",
         {{"HOME", "/root"}},
         FolderKind::Logs,
         kUser,
         "/root/.local/state/kolmarinth"},
        {"machine", {{"HOME", "/root"}}, FolderKind::Preferences, kMachine, "/etc/kolmarinth"},
        {"machine", {{"HOME", "/root"}}, FolderKind::Logs, kMachine, "/var/log/kolmarinth"},
        {"machine",
         {{"HOME", "/root"}},
         FolderKind::ApplicationSupport,
         kMachine,
         "/var/lib/kolmarinth"},
        {"machine", {{"HOME", "/root"}}, FolderKind::Caches, kMachine, "/var/cache/kolmarinth"},
        {"machine ignores XDG", allXdg, FolderKind::Preferences, kMachine, "/etc/kolmarinth"},
        {"machine without a home", {}, FolderKind::Logs, kMachine, "/var/log/kolmarinth"},

        // KL_HOME replaces "~" and "/" alike and the XDG variables are not read.
        {"KL_HOME user",
         {{"KL_HOME", "/k"}, {"HOME", kAnn}},
         FolderKind::Preferences,
         kUser,
         "/k/.config/kolmarinth"},
        {"KL_HOME user, XDG set",
         {{"KL_HOME", "/k"}, {"XDG_STATE_HOME", "/x/state"}},
         FolderKind::Logs,
         kUser,
         "/k/.local/state/kolmarinth"},
        {"KL_HOME user",
         {{"KL_HOME", "/k/"}},
         FolderKind::ApplicationSupport,
         kUser,
         "/k/.local/share/kolmarinth"},
        {"KL_HOME user", {{"KL_HOME", "/k"}}, FolderKind::Caches, kUser, "/k/.cache/kolmarinth"},
        {"KL_HOME machine",
         {{"KL_HOME", "/k"}},
         FolderKind::Preferences,
         kMachine,
         "/k/etc/kolmarinth"},
        {"KL_HOME machine",
         {{"KL_HOME", "/k/"}},
         FolderKind::Logs,
         kMachine,
         "/k/var/log/kolmarinth"},
        {"KL_HOME machine",
         {{"KL_HOME", "/k"}},
         FolderKind::ApplicationSupport,
         kMachine,
         "/k/var/lib/kolmarinth"},
        {"KL_HOME machine",
         {{"KL_HOME", "/k"}},
         FolderKind::Caches,
         kMachine,
         "/k/var/cache/kolmarinth"},
        {"KL_HOME empty counts as unset",
         {{"KL_HOME", ""}, {"HOME", kAnn}},
         FolderKind::Logs,
         kMachine,
         "/var/log/kolmarinth"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Apply(c.environment);
        EXPECT_EQ(c.expected, klplatform::ProductFolder(c.kind, c.domain));
    }
}

TEST_F(PathsTest, HomeComesFromTheDatabaseWithoutAnAbsoluteHome)
{
    const std::string database = DatabaseHome();
    if (database.empty())
    {
        GTEST_SKIP() << "this user has no entry in the password database";
    }
    const std::string expected = (database == "/" ? "" : database) + "/.config/kolmarinth";
    for (const std::optional<std::string>& home :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("relative/home")})
    {
        SCOPED_TRACE(home.value_or("(unset)"));
        Apply(home ? Environment{{"HOME", *home}} : Environment{});
        EXPECT_EQ(database, klplatform::HomeRoot());
        EXPECT_EQ(expected, klplatform::ProductFolder(FolderKind::Preferences, kUser));
    }
}

TEST_F(PathsTest, FolderUnderAnotherUsersHome)
{
    struct Case
    {
        const char* what;
        Environment environment;
        std::string home;
        std::string expected;
    } cases[] = {
        {"that user's XDG defaults",
         {{"HOME", kAnn}},
         "/home/bob",
         "/home/bob/.local/share/kolmarinth"},
        {"this process's XDG variable is not that user's",
         {{"HOME", kAnn}, {"XDG_DATA_HOME", "/x/data"}},
         "/home/bob/",
         "/home/bob/.local/share/kolmarinth"},
        {"no home", {{"HOME", kAnn}}, "", ""},
        {"KL_HOME replaces it", {{"KL_HOME", "/k"}}, "/home/bob", "/k/.local/share/kolmarinth"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Apply(c.environment);
        EXPECT_EQ(c.expected,
                  klplatform::ProductFolderUnderHome(FolderKind::ApplicationSupport, c.home));
    }
}

}  // namespace
