#include "ipc/launch/AuthorizationPluginHelper.h"

#include <gtest/gtest.h>

#include "ipc/launch/LaunchJobFiles.h"
#include "platform/files/AtomicFile.h"
#include "tests/support/TempDir.h"

namespace klinterprocessbase
{
namespace
{

using klhelper::PlistValue;
using Helper = AuthorizationPluginHelper;

PlistValue::ArrayType Strings(std::initializer_list<const char*> texts)
{
    PlistValue::ArrayType array;
    for (const char* text : texts)
    {
        array.push_back(PlistValue::String(text));
    }
    return array;
}

// A rights database in memory holding the login right.
class MemoryRights : public LoginRightsDatabase
{
public:
    int ReadRight(const std::string& name, PlistValue& definition) override
    {
        if (name != "system.login.console" || !readable)
        {
            return -60005;
        }
        definition = right;
        return 0;
    }
    int WriteRight(const std::string&, const PlistValue& definition) override
    {
        ++writes;
        right = definition;
        return 0;
    }

    PlistValue right =
        Right(Strings({"builtin:policy-banner", "loginwindow:login", "builtin:reset"}));
    bool readable = true;
    int writes = 0;

    static PlistValue Right(PlistValue::ArrayType mechanisms,
                            const char* kind = "evaluate-mechanisms")
    {
        PlistValue right = PlistValue::Dictionary();
        right.MutableDictionary()["class"] = PlistValue::String(kind);
        right.MutableDictionary()["mechanisms"] = PlistValue::Array(std::move(mechanisms));
        return right;
    }
    PlistValue::ArrayType Mechanisms() const
    {
        return right.DictionaryValue().at("mechanisms").ArrayValue();
    }
};

class AuthorizationPluginHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetLoginRightsDatabase(m_rights);
        SetInstallLayout(InstallLayout{m_root.Path(), m_root.Path()});
        ASSERT_EQ(klplatform::CreateDirectories(
                      m_root.Path() +
                          "/Library/Security/SecurityAgentPlugins/KolmarinthAuthPlugin.bundle",
                      0755),
                  0);
    }
    void TearDown() override
    {
        SetLoginRightsDatabase(nullptr);
        SetInstallLayout(std::nullopt);
    }

    kltest::TempDir m_root;
    std::shared_ptr<MemoryRights> m_rights = std::make_shared<MemoryRights>();
};

TEST_F(AuthorizationPluginHelperTest, TheMechanismGoesBeforeTheLoginAndComesOutAgain)
{
    EXPECT_TRUE(Helper::ShouldAuthPluginBeAddedToDatabase());
    EXPECT_TRUE(Helper::ShouldAuthPluginBeRemovedFromDisk());
    Helper::AddAuthPluginMechanism();
    EXPECT_EQ(m_rights->Mechanisms(),
              Strings({"builtin:policy-banner", "KolmarinthAuthPlugin:start", "loginwindow:login",
                       "builtin:reset"}));
    EXPECT_FALSE(Helper::ShouldAuthPluginBeAddedToDatabase());
    EXPECT_FALSE(Helper::ShouldAuthPluginBeRemovedFromDisk());

    Helper::AddAuthPluginMechanism();  // never twice
    EXPECT_EQ(m_rights->writes, 1);
    Helper::RemoveAuthPluginMechanism();
    EXPECT_EQ(m_rights->Mechanisms(),
              Strings({"builtin:policy-banner", "loginwindow:login", "builtin:reset"}));
    Helper::RemoveAuthPluginMechanism();  // not when absent
    EXPECT_EQ(m_rights->writes, 2);
}

TEST_F(AuthorizationPluginHelperTest, TheRightIsLeftAloneWhenItCannotBeChangedSafely)
{
    struct Case
    {
        const char* name;
        PlistValue right;
        bool readable;
    };
    const Case cases[] = {
        {"no insertion point", MemoryRights::Right(Strings({"builtin:reset"})), true},
        {"another class", MemoryRights::Right(Strings({"loginwindow:login"}), "user"), true},
        {"unreadable", MemoryRights::Right(Strings({"loginwindow:login"})), false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        m_rights->right = test.right;
        m_rights->readable = test.readable;
        m_rights->writes = 0;
        Helper::AddAuthPluginMechanism();
        EXPECT_EQ(m_rights->writes, 0);
    }
    EXPECT_TRUE(Helper::ShouldAuthPluginBeAddedToDatabase());
    EXPECT_FALSE(Helper::ShouldAuthPluginBeRemovedFromDisk());
}

TEST_F(AuthorizationPluginHelperTest, WithoutThePluginBundleNothingIsAdded)
{
    SetInstallLayout(InstallLayout{m_root.File("elsewhere"), m_root.Path()});
    Helper::AddAuthPluginMechanism();
    EXPECT_EQ(m_rights->writes, 0);
}

TEST(AuthorizationClassTest, OnlyEvaluateMechanismsIsValid)
{
    const PlistValue valid = PlistValue::String("evaluate-mechanisms");
    const PlistValue other = PlistValue::String("user");
    const PlistValue empty = PlistValue::String("");
    const PlistValue number = PlistValue::Integer(3);
    EXPECT_EQ(Helper::IsAuthorizationClassValid(&valid), 0);
    EXPECT_EQ(Helper::IsAuthorizationClassValid(&other), Helper::kStatusInternal);
    EXPECT_EQ(Helper::IsAuthorizationClassValid(&empty), Helper::kStatusWrongType);
    EXPECT_EQ(Helper::IsAuthorizationClassValid(&number), Helper::kStatusWrongType);
    EXPECT_EQ(Helper::IsAuthorizationClassValid(nullptr), Helper::kStatusWrongType);
}

TEST(AuthorizationClassTest, ArrayEditsAnswerNoneWhenThereIsNothingToDo)
{
    const auto array = Strings({"a", "loginwindow:login", "loginwindow:login2"});
    EXPECT_FALSE(Helper::RemoveMechanismString("x", array));
    EXPECT_EQ(*Helper::RemoveMechanismString("a", array),
              Strings({"loginwindow:login", "loginwindow:login2"}));
    EXPECT_FALSE(Helper::AddMechanismString("x", array, "nothing"));
    EXPECT_EQ(*Helper::AddMechanismString("x", array, "loginwindow:login"),
              Strings({"a", "x", "loginwindow:login", "loginwindow:login2"}));
}

}  // namespace
}  // namespace klinterprocessbase
