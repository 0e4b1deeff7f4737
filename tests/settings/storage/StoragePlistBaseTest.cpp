#include "settings/storage/StoragePlistBase.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <fstream>
#include <limits>
#include <thread>

#include "core/errors/CException.h"
#include "settings/storage/StoragePlistOSX.h"
#include "settings/store/SettingsExceptions.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"

namespace klhelper
{
namespace
{

class StoragePlistBaseTest : public ::testing::Test
{
protected:
    StoragePlistBase NewStorage()
    {
        return StoragePlistBase("com.example.storage", PreferenceUserScope::CurrentUser,
                                PreferenceHostScope::AnyHost);
    }
    PreferenceDomain Domain()
    {
        return PreferenceDomain("com.example.storage", PreferenceUserScope::CurrentUser,
                                PreferenceHostScope::AnyHost);
    }

    kltest::SettingsTestHome m_home;
};

TEST_F(StoragePlistBaseTest, PathWritesNestDictionariesAndDeletesPruneThem)
{
    StoragePlistBase storage = NewStorage();
    storage.SetInt(L"A\\B\\C", 1);
    EXPECT_EQ(Domain().CopyValue("A")->DictionaryValue().at("B").DictionaryValue().at("C"),
              PlistValue::Integer(1));
    storage.DeleteValue(L"A\\B\\C");
    EXPECT_FALSE(Domain().CopyValue("A").has_value());

    storage.SetInt(L"A\\B\\C", 1);
    storage.SetInt(L"A\\D", 2);
    storage.DeleteValue(L"A\\B\\C");
    const PlistValue::DictionaryType left = Domain().CopyValue("A")->DictionaryValue();
    EXPECT_EQ(left.size(), 1u);
    EXPECT_EQ(left.at("D"), PlistValue::Integer(2));

    storage.SetInt(L"N", 5);
    storage.SetString(L"N\\B", L"x");
    EXPECT_EQ(storage.GetString(L"N\\B"), L"x");

    storage.SetString(L"S", L"text");
    EXPECT_THROW(storage.GetString(L"S\\B"), CEntryNotFoundException);
    storage.DeleteValue(L"S\\B");
    EXPECT_FALSE(storage.HasValue(L"S"));
    EXPECT_NO_THROW(storage.DeleteValue(L"Missing\\Key"));
}

TEST_F(StoragePlistBaseTest, GettersTakeOnlyExactConversions)
{
    const PlistValue real = PlistValue::Real(1.5);
    const PlistValue whole = PlistValue::Real(7.0);
    const PlistValue boolean = PlistValue::Boolean(true);
    const PlistValue seven = PlistValue::Integer(7);
    const PlistValue array =
        PlistValue::Array({PlistValue::Integer(1), PlistValue::Real(2.5), PlistValue::Integer(3),
                           PlistValue::String("4"), PlistValue::Boolean(true)});
    PreferenceDomain domain = Domain();
    domain.SetValue("real", &real);
    domain.SetValue("whole", &whole);
    domain.SetValue("boolean", &boolean);
    domain.SetValue("seven", &seven);
    domain.SetValue("array", &array);
    StoragePlistBase storage = NewStorage();

    EXPECT_THROW(storage.GetInt(L"real"), CEntryNotFoundException);
    EXPECT_THROW(storage.GetInt(L"boolean"), CEntryNotFoundException);
    EXPECT_THROW(storage.GetString(L"seven"), CEntryNotFoundException);
    EXPECT_THROW(storage.GetInt(L"missing"), CEntryNotFoundException);
    EXPECT_EQ(storage.GetInt(L"whole"), 7);
    EXPECT_DOUBLE_EQ(storage.GetDouble(L"seven"), 7.0);
    storage.SetInt64(L"big", std::int64_t{1} << 40);
    EXPECT_EQ(storage.GetInt64(L"big"), std::int64_t{1} << 40);
    EXPECT_THROW(storage.GetInt(L"big"), CEntryNotFoundException);
    EXPECT_EQ(storage.GetIntVector(L"array"), (std::vector<int>{1, 3}));
    EXPECT_EQ(storage.GetBoolVector(L"array"), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(storage.GetStringVector(L"array"), std::vector<std::wstring>{L"4"});
    EXPECT_THROW(storage.GetIntVector(L"seven"), CEntryNotFoundException);

    storage.SetBoolVector(L"flags", {});
    EXPECT_TRUE(storage.GetBoolVector(L"flags").empty());
    storage.SetBoolVector(L"flags", {true, false});
    EXPECT_EQ(Domain().CopyValue("flags")->ArrayValue().at(0), PlistValue::Boolean(true));

    const std::uint8_t bytes[] = {1, 2, 3};
    storage.SetByteArrayVector(L"blobs", {ByteArrayTuple::Copy(bytes, 3), ByteArrayTuple()});
    const std::vector<ByteArrayTuple> blobs = storage.GetByteArrayVector(L"blobs");
    ASSERT_EQ(blobs.size(), 2u);
    EXPECT_TRUE(blobs[0].ContentEquals(ByteArrayTuple::Copy(bytes, 3)));
    EXPECT_EQ(blobs[1].Length(), 0u);
}

// The settings carry unsigned 64-bit values in their 64-bit kind (GetUInt64
// answers the bits of GetInt64), so a stored 2^64 - 1 reads as -1 and goes
// back into the file as 2^64 - 1.
TEST_F(StoragePlistBaseTest, UnsignedValuesAboveTheSignedRangeReadAsTheirBitsAndGoBackUnsigned)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    const std::string path = Domain().GetFilePath();
    ASSERT_EQ(kltest::RunPython(R"(
import plistlib, sys, os
os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
with open(sys.argv[1], 'wb') as f:
    plistlib.dump({'Big': 2**64 - 1, 'Small': 3, 'Nested': {'Half': 2**63}}, f)
print('ok')
)",
                                {path})
                  .value_or(""),
              "ok\n");
    StoragePlistBase storage = NewStorage();
    EXPECT_EQ(storage.GetInt(L"Small"), 3);
    EXPECT_EQ(storage.GetInt64(L"Big"), -1);
    EXPECT_EQ(storage.GetInt64(L"Nested\\Half"), std::numeric_limits<std::int64_t>::min());
    EXPECT_THROW(storage.GetInt(L"Big"), CEntryNotFoundException);
    EXPECT_THROW(storage.GetDouble(L"Big"), CEntryNotFoundException);

    storage.SetInt64(L"Big", storage.GetInt64(L"Big"));
    storage.SetInt64(L"Nested\\Half", storage.GetInt64(L"Nested\\Half") + 1);
    storage.SetInt64(L"Negative", -1);
    EXPECT_EQ(kltest::RunPython(R"(
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    v = plistlib.load(f)
print(v['Big'], v['Nested']['Half'], v['Negative'], v['Small'])
)",
                                {path})
                  .value_or(""),
              "18446744073709551615 9223372036854775809 -1 3\n");
}

// What the platform writes, or a user copies over: a binary property list.
// Its values are read, and the next write keeps every one of them, as XML.
TEST_F(StoragePlistBaseTest, BinaryPreferenceFileIsReadAndRewrittenAsXmlWithEveryValue)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    const std::string path = Domain().GetFilePath();
    const std::string original =
        "{'Text': '\\u00e9t\\u00e9', 'Number': 7, 'Nested': {'Deep': [1, 2.5, b'\\x00']},"
        " 'Flag': True, 'Big': 2**64 - 1}";
    ASSERT_EQ(kltest::RunPython(R"(
import plistlib, sys, os
os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(eval(sys.argv[2]), f, fmt=plistlib.FMT_BINARY)
print('ok')
)",
                                {path, original})
                  .value_or(""),
              "ok\n");
    StoragePlistBase storage = NewStorage();
    EXPECT_EQ(storage.GetString(L"Text"), L"\u00e9t\u00e9");
    EXPECT_EQ(storage.GetInt(L"Number"), 7);
    EXPECT_EQ(storage.GetIntVector(L"Nested\\Deep"), std::vector<int>{1});
    EXPECT_TRUE(Domain().Synchronize());

    storage.SetInt(L"Added", 1);
    EXPECT_EQ(kltest::RunPython(R"(
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    data = f.read()
expected = eval(sys.argv[2])
expected['Added'] = 1
print(data.startswith(b'<?xml'), plistlib.loads(data) == expected)
)",
                                {path, original})
                  .value_or(""),
              "True True\n");
    std::ifstream aside(path + ".unreadable");
    EXPECT_FALSE(aside.good());
}

TEST_F(StoragePlistBaseTest, FlatPathKeysMoveIntoDictionariesOnConstruction)
{
    const PlistValue password = PlistValue::String("secret");
    Domain().SetValue("Temp\\SecurityPasswordExported", &password);
    StoragePlistBase storage = NewStorage();
    EXPECT_EQ(Domain().CopyKeyList(), std::vector<std::string>{"Temp"});
    EXPECT_EQ(storage.GetString(L"Temp\\SecurityPasswordExported"), L"secret");
}

// A flat key whose path runs through a value that is no dictionary stays a
// flat key: moving it would replace that value.
TEST_F(StoragePlistBaseTest, FlatPathKeyBlockedByAnotherValueStaysFlatAndBothStayReadable)
{
    const PlistValue text = PlistValue::String("text");
    const PlistValue below = PlistValue::String("below");
    const PlistValue numberInside = PlistValue::Dictionary({{"B", PlistValue::Integer(5)}});
    const PlistValue deeper = PlistValue::Integer(3);
    Domain().SetValue("Foo", &text);
    Domain().SetValue("Foo\\Bar", &below);
    Domain().SetValue("A", &numberInside);
    Domain().SetValue("A\\B\\C", &deeper);

    StoragePlistBase storage = NewStorage();
    EXPECT_EQ(storage.GetString(L"Foo"), L"text");
    EXPECT_EQ(storage.GetString(L"Foo\\Bar"), L"below");
    EXPECT_EQ(storage.GetInt(L"A\\B"), 5);
    EXPECT_EQ(storage.GetInt(L"A\\B\\C"), 3);
    EXPECT_EQ(Domain().CopyKeyList(),
              (std::vector<std::string>{"A", "A\\B\\C", "Foo", "Foo\\Bar"}));
    if (kltest::PythonAvailable())
    {
        EXPECT_EQ(kltest::RunPython(R"(
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    v = plistlib.load(f)
print(v['Foo'], v['Foo\\Bar'], v['A'], v['A\\B\\C'])
)",
                                    {Domain().GetFilePath()})
                      .value_or(""),
                  "text below {'B': 5} 3\n");
    }

    // Writes and deletes of such a path go to the flat key.
    storage.SetString(L"Foo\\Bar", L"changed");
    EXPECT_EQ(storage.GetString(L"Foo\\Bar"), L"changed");
    EXPECT_EQ(Domain().CopyValue("Foo\\Bar"), PlistValue::String("changed"));
    storage.DeleteValue(L"Foo\\Bar");
    EXPECT_FALSE(storage.HasValue(L"Foo\\Bar"));
    EXPECT_EQ(storage.GetString(L"Foo"), L"text");
    EXPECT_EQ(NewStorage().GetInt(L"A\\B\\C"), 3);
}

// HasValue answers whether a read finds a value: top-level, nested and flat
// keys, a path through a value that is no dictionary, in a new home's empty
// file and in one that holds values.
TEST_F(StoragePlistBaseTest, HasValueAnswersWhatAReadFinds)
{
    EXPECT_FALSE(NewStorage().HasValue(L"Foo"));
    EXPECT_FALSE(NewStorage().HasValue(L"A\\B"));
    const PlistValue text = PlistValue::String("text");
    const PlistValue below = PlistValue::String("below");
    const PlistValue inside = PlistValue::Dictionary({{"B", PlistValue::Integer(5)}});
    Domain().SetValue("Foo", &text);
    Domain().SetValue("Foo\\Bar", &below);
    Domain().SetValue("A", &inside);
    StoragePlistBase storage = NewStorage();
    const struct
    {
        const wchar_t* key;
        bool held;
    } cases[] = {{L"Foo", true},       {L"Foo\\Bar", true}, {L"A", true},
                 {L"A\\B", true},      {L"A\\C", false},    {L"A\\B\\C", false},
                 {L"Foo\\Baz", false}, {L"Missing", false}, {L"", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.key, c.key + std::wcslen(c.key)));
        EXPECT_EQ(storage.HasValue(c.key), c.held);
    }
}

TEST_F(StoragePlistBaseTest, ConcurrentWritersLoseNoKey)
{
    StoragePlistBase first = NewStorage();
    StoragePlistBase second = NewStorage();
    constexpr int kKeys = 60;
    const auto writer = [](StoragePlistBase& storage, const std::wstring& prefix)
    {
        for (int i = 0; i < kKeys; ++i)
        {
            storage.SetInt(prefix + std::to_wstring(i), i);
            storage.SetInt(L"Shared\\" + prefix + std::to_wstring(i), i);
        }
    };
    std::thread a(writer, std::ref(first), L"a");
    std::thread b(writer, std::ref(second), L"b");
    a.join();
    b.join();
    StoragePlistBase reader = NewStorage();
    for (int i = 0; i < kKeys; ++i)
    {
        EXPECT_EQ(reader.GetInt(L"a" + std::to_wstring(i)), i);
        EXPECT_EQ(reader.GetInt(L"b" + std::to_wstring(i)), i);
        EXPECT_EQ(reader.GetInt(L"Shared\\a" + std::to_wstring(i)), i);
        EXPECT_EQ(reader.GetInt(L"Shared\\b" + std::to_wstring(i)), i);
    }
}

TEST_F(StoragePlistBaseTest, FactoryChoosesTheDomainBySettingsKindAndProcess)
{
    const auto user = StoragePlistOSX::CreateStorage(2);
    EXPECT_EQ(user->GetUserScope(), 2);
    EXPECT_EQ(user->GetDomain().GetFilePath(),
              m_home.UserPreferences("com.kolmarinth.kolmarinth10"));

    const auto machine = StoragePlistOSX::CreateStorage(1);
    EXPECT_EQ(machine->GetUserScope(), 2);
    EXPECT_EQ(machine->GetDomain().GetFilePath(),
              m_home.UserPreferences("com.kolmarinth.kolmarinth10.Machine"));

    ProcessSituation::OverrideRoot(true);
    const auto rootMachine = StoragePlistOSX::CreateStorage(1);
    EXPECT_EQ(rootMachine->GetUserScope(), 1);
    EXPECT_EQ(rootMachine->GetDomain().GetFilePath(),
              m_home.MachinePreferences("com.kolmarinth.kolmarinth10"));
    ProcessSituation::OverrideRoot(false);
    ProcessSituation::SetRunningAsAgent(true);
    EXPECT_EQ(StoragePlistOSX::CreateStorage(1)->GetUserScope(), 1);
    EXPECT_TRUE(CreateSettingsStorage(1, false)->IsAvailable());
}

TEST_F(StoragePlistBaseTest, SystemWideStorageReadsTheServicesMachineSettingsForEveryProcess)
{
    // The service (root) writes its machine settings.
    ProcessSituation::OverrideRoot(true);
    const auto service = StoragePlistOSX::CreateStorage(1);
    service->SetInt(L"AutoRecord\\Enabled", 1);
    service->SetString(L"SessionRecorderDirectory", L"/var/recordings");
    ASSERT_TRUE(service->Synchronize());
    ProcessSituation::OverrideRoot(false);

    // An ordinary process reads them, not its own machine domain.
    const auto machine = CreateSystemWideStorageInterface();
    ASSERT_TRUE(machine);
    machine->Load();
    EXPECT_EQ(machine->GetUserScope(), 1);
    EXPECT_EQ(machine->GetInt(L"AutoRecord\\Enabled"), 1);
    EXPECT_EQ(machine->GetString(L"SessionRecorderDirectory"), L"/var/recordings");
    EXPECT_THROW(machine->GetString(L"NotStored"), CEntryNotFoundException);
    EXPECT_TRUE(PreferenceDomain("com.kolmarinth.kolmarinth10.Machine",
                                 PreferenceUserScope::CurrentUser, PreferenceHostScope::AnyHost)
                    .CopyKeyList()
                    .empty());
}

}  // namespace
}  // namespace klhelper
