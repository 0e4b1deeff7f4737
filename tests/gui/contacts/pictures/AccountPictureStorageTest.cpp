/*
 * Exercises the storage of the picture cache on disk: a folder with a JSON index named
 * pictures.cache and the picture files that the index names. Python's json module stands on the
 * other side, reading the index that WritePictures makes and making the index files that
 * ReadPictures has to accept or refuse, so no mistake shared by writer and reader can hide. The
 * remaining tests cover single picture files, folders that cannot be made and the generated file
 * names. Each test that touches the disk works in temporary folders of its own, and logged lines
 * are checked through a capture opened before the calls in question.
 */
#include "gui/contacts/pictures/AccountPictureStorage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <json/json.h>

#include "core/logging/Logging.h"
#include "settings/json/JsonText.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace klgui
{
namespace
{
namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the file is complete when the
// function returns. No folder is made, so the parent has to exist.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Binary mode keeps each byte as it is, zeros included. A file that cannot be opened reads as an
// empty string, which fails a comparison with the expected text.
std::string ReadText(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// An entry as it looks once its download is on disk. The stored flag matters: WritePictures leaves
// out an account that has a picture without it.
PictureEntry StoredPicture(const std::string& fileName, const std::string& mimeType)
{
    PictureEntry entry;
    entry.stored = true;
    entry.fileName = fileName;
    entry.mimeType = mimeType;
    return entry;
}

// Python's json module reads the index; the answer is its own rendering of
// what it read, with the indentation of the first nested line.
std::string PythonReadsIndex(const std::string& path)
{
    // sort_keys orders only the keys within objects, while lists keep the order of the file. The
    // indentation is the first character of the second line, and repr shows a tab as '\t' with its
    // quotes, which is how the expected texts begin.
    const auto out = kltest::RunPython(
        "import json, sys\n"
        "text = open(sys.argv[1], encoding='utf-8').read()\n"
        "doc = json.loads(text)\n"
        "indent = text.split('\\n')[1][:1]\n"
        "print(repr(indent), json.dumps(doc, sort_keys=True))\n",
        {path});
    // This text equals none of the expected renderings, so a failed interpreter shows up as a
    // plain mismatch.
    return out ? *out : "python failed";
}

TEST(AccountPictureStorageTest, AnEmptyMapGivesVersionTwoWithNullAccountsAndCleansOnlyRegularFiles)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    // Holds the targets of the links below, so a cleaning that followed a link would do its damage
    // here, where the test can see it.
    kltest::TempDir outside;
    kltest::TempDir root;
    const std::string folder = root.File("1234");
    ASSERT_TRUE(AccountPictureStorage::CreateCacheFolder(folder));
    WriteText(folder + "/stale.dat", "old picture");
    // An index of an older version is already there and has to be replaced, not kept or merged.
    WriteText(folder + "/pictures.cache", "{ \"Version\": 1 }");
    fs::create_directory(folder + "/sub");
    WriteText(folder + "/sub/inside.dat", "kept");
    WriteText(outside.File("target.dat"), "not ours");
    fs::create_symlink(outside.File("target.dat"), folder + "/link.dat");
    fs::create_directory_symlink(outside.Path(), folder + "/linkdir");

    // An empty map names no picture, so each regular file directly in the folder apart from the
    // index is stale.
    EXPECT_TRUE(AccountPictureStorage::WritePictures(folder, AccountPictureMap()));

    // No accounts are written as null and not as an empty list.
    EXPECT_EQ("'\\t' {\"Accounts\": null, \"Version\": 2}\n",
              PythonReadsIndex(folder + "/pictures.cache"));
    EXPECT_FALSE(fs::exists(folder + "/stale.dat"));
    EXPECT_EQ("kept", ReadText(folder + "/sub/inside.dat"));
    // is_symlink looks at the link itself, so it shows that the link is still there whatever
    // became of its target.
    EXPECT_TRUE(fs::is_symlink(folder + "/link.dat"));
    EXPECT_TRUE(fs::is_symlink(folder + "/linkdir"));
    EXPECT_EQ("not ours", ReadText(outside.File("target.dat")));
}

TEST(AccountPictureStorageTest, WrittenIndexIsOrderedTabIndentedAndReadsBack)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    kltest::TempDir root;
    const std::string folder = root.File("nested/77");
    AccountPictureMap accounts;
    // The entries go in out of order, 900 before 5 and 256 before 16, so the ascending order in
    // the index cannot come from the order of insertion.
    accounts[900].baseURL = "https://pictures.test/b/[size]";
    accounts[900].pictures[256] = StoredPicture("c.dat", "image/png");
    accounts[900].pictures[16] = StoredPicture("d.dat", "image/jpeg");
    // The quotation marks in the address have to be escaped in the JSON text and come back
    // unchanged.
    accounts[5].baseURL = "https://pictures.test/a/[size]?x=\"1\"";
    accounts[5].pictures[64] = StoredPicture("a.dat", "image/jpeg");
    fs::create_directories(folder);
    // Three of the files are named by the map and one is not. Writing the index has to keep the
    // former and remove unnamed.dat.
    for (const char* name : {"a.dat", "c.dat", "d.dat", "unnamed.dat"})
    {
        WriteText(folder + "/" + name, name);
    }
    ASSERT_TRUE(AccountPictureStorage::WritePictures(folder, accounts));

    EXPECT_EQ(
        "'\\t' {\"Accounts\": [{\"AccountId\": 5, \"BaseURL\": "
        "\"https://pictures.test/a/[size]?x=\\\"1\\\"\", \"Pictures\": [{\"PictureFileName\": "
        "\"a.dat\", \"PictureMimeType\": \"image/jpeg\", \"PictureSize\": 64}]}, "
        "{\"AccountId\": 900, \"BaseURL\": \"https://pictures.test/b/[size]\", \"Pictures\": "
        "[{\"PictureFileName\": \"d.dat\", \"PictureMimeType\": \"image/jpeg\", "
        "\"PictureSize\": 16}, {\"PictureFileName\": \"c.dat\", \"PictureMimeType\": "
        "\"image/png\", \"PictureSize\": 256}]}], \"Version\": 2}\n",
        PythonReadsIndex(folder + "/pictures.cache"));
    // Python's own order check: the lists as written, not sorted by us.
    const auto order = kltest::RunPython(
        "import json, sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "print([(a['AccountId'], [p['PictureSize'] for p in a['Pictures']]) for a in "
        "d['Accounts']])\n",
        {folder + "/pictures.cache"});
    EXPECT_EQ("[(5, [64]), (900, [16, 256])]\n", order.value_or("python failed"));
    EXPECT_FALSE(fs::exists(folder + "/unnamed.dat"));
    EXPECT_TRUE(fs::exists(folder + "/c.dat"));

    AccountPictureMap read;
    // Reading into an empty map shows what the index alone can restore.
    AccountPictureStorage::ReadPictures(folder, read);
    // The size is checked first because operator[] below would quietly add an account that is
    // missing from the map.
    ASSERT_EQ(2u, read.size());
    EXPECT_EQ(accounts[5].baseURL, read[5].baseURL);
    EXPECT_EQ(accounts[900].baseURL, read[900].baseURL);
    for (const auto& [accountId, entry] : accounts)
    {
        ASSERT_EQ(entry.pictures.size(), read[accountId].pictures.size());
        for (const auto& [size, picture] : entry.pictures)
        {
            // A size missing from the map would be added here as a default entry, which then fails
            // the check of the stored flag.
            const PictureEntry& back = read[accountId].pictures[size];
            EXPECT_TRUE(back.stored);
            EXPECT_EQ(picture.fileName, back.fileName);
            EXPECT_EQ(picture.mimeType, back.mimeType);
            // The index restores only names and types. The picture bytes stay unloaded, and the
            // count of attempts starts at zero.
            EXPECT_FALSE(back.data);
            EXPECT_EQ(0u, back.attempts);
        }
    }
}

TEST(AccountPictureStorageTest, AnAccountWithAnUnstoredPictureIsLeftOutAndItsFileGoesOnePassLater)
{
    kltest::TempDir root;
    const std::string folder = root.Path();
    AccountPictureMap accounts;
    accounts[1].baseURL = "https://pictures.test/one/[size]";
    accounts[1].pictures[16] = StoredPicture("one16.dat", "image/jpeg");
    // Account 1 now has one picture on disk and one still on its way. That is enough to leave the
    // whole account out, the stored picture of size 16 included.
    accounts[1].pictures[64].downloading = true;  // not stored yet
    accounts[2].baseURL = "https://pictures.test/two/[size]";
    accounts[2].pictures[16] = StoredPicture("two16.dat", "image/jpeg");
    WriteText(folder + "/one16.dat", "1");
    WriteText(folder + "/two16.dat", "2");

    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    // The return value is false as soon as an account is left out, although the index is written
    // with the remaining one, as the line "1/2 accounts written" tells.
    EXPECT_FALSE(AccountPictureStorage::WritePictures(folder, accounts));
    EXPECT_TRUE(
        log.Contains("AccountPictureStorage::WriteAccountPicturesMapToJson: 1/2 accounts written"));
    // The file survives the pass that dropped its account from the index, so the running cache,
    // whose map still names it, does not lose its picture.
    EXPECT_TRUE(fs::exists(folder + "/one16.dat"));

    AccountPictureMap next;
    // Stands for the next start: the map now comes from the index and knows only account 2.
    // Writing that map leaves one16.dat unnamed, and only then is the file removed.
    AccountPictureStorage::ReadPictures(folder, next);
    ASSERT_EQ(1u, next.size());
    EXPECT_EQ(1u, next.count(2));
    EXPECT_TRUE(AccountPictureStorage::WritePictures(folder, next));
    EXPECT_FALSE(fs::exists(folder + "/one16.dat"));
    EXPECT_TRUE(fs::exists(folder + "/two16.dat"));
}

// One row of the reading test: how the index is made, what ReadPictures returns, what the map
// holds afterwards and which lines are logged.
struct IndexCase
{
    const char* name;
    // A Python expression: a text is written as it is, None writes no
    // index, anything else is written by json.dumps.
    const char* python;
    // False does not mean that nothing was read: the entries that are valid stay in the map even
    // when others make the result false.
    bool result;
    // "account:size:file:type" per picture read, "account:address" for an
    // account without pictures, in map order.
    std::vector<std::string> read;
    // Each text has to occur somewhere in the log, so a row may give just the fixed part of a line
    // that also holds a path.
    std::vector<std::string> logLines;
    const char* absentLine;  // a line that must not be written, or nullptr
    // The default lets the rows leave this field out unless the folder is passed with a slash at
    // its end.
    bool trailingSlash = false;
};

// Turns the map into lines that a table row can spell out. Account 3 with b.dat at size 16 gives
// "3:16:b.dat:image/png", and account 8 without pictures gives "8:kept". A picture that is not
// marked as stored gets a suffix that no row expects, so it fails the comparison.
std::vector<std::string> Describe(const AccountPictureMap& accounts)
{
    std::vector<std::string> out;
    for (const auto& [accountId, entry] : accounts)
    {
        if (entry.pictures.empty())
        {
            out.push_back(std::to_string(accountId) + ":" + entry.baseURL);
        }
        for (const auto& [size, picture] : entry.pictures)
        {
            out.push_back(std::to_string(accountId) + ":" + std::to_string(size) + ":" +
                          picture.fileName + ":" + picture.mimeType +
                          (picture.stored ? "" : ":unstored"));
        }
    }
    return out;
}

// One account's index of version 2 with one picture object, in Python.
std::string OnePictureIndex(const std::string& picture)
{
    // The text is pasted between the list's brackets, so it may hold several objects separated by
    // commas, as the strings with a bad picture followed by a good one do.
    return "{'Version': 2, 'Accounts': [{'AccountId': 4, 'BaseURL': 'u', 'Pictures': [" + picture +
           "]}]}";
}

// The index files are written by python3 (json.dumps), each into a folder
// of its own, and read back through ReadPictures.
TEST(AccountPictureStorageTest, ReadingPythonWrittenIndexFiles)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    // A valid picture placed after an invalid one: finding it in the map shows that reading goes
    // on past the bad entry.
    const std::string kPngPicture =
        "{'PictureSize': 64, 'PictureMimeType': 'image/png', 'PictureFileName': 'p.dat'}";
    // The table keeps only pointers from c_str(), so these strings have to be named variables that
    // outlive the loop. 2**32 is one more than the largest 32-bit unsigned number, so it must be
    // refused and not wrap round to 0.
    const std::string wrongSize = OnePictureIndex(
        "{'PictureSize': 2**32, 'PictureMimeType': '', 'PictureFileName': 'a.dat'}, " +
        kPngPicture);
    const std::string wrongName = OnePictureIndex(
        "{'PictureSize': 16, 'PictureMimeType': '', 'PictureFileName': 12}, " + kPngPicture);
    const std::string wrongType = OnePictureIndex(
        "{'PictureSize': 16, 'PictureMimeType': 5, 'PictureFileName': 'a.dat'}, " + kPngPicture);
    const std::string noType = OnePictureIndex("{'PictureSize': 16, 'PictureFileName': 'a.dat'}");
    // The rows tell an account that is read from one that is counted as read. Of the eight entries
    // in "accounts of unexpected types", six are dropped. Account 5 keeps its address, but its bad
    // picture list keeps it out of the count, and 4294967295 is counted although it has no
    // address, which gives "1/8 accounts read". In the same way one refused file name leaves
    // fine.dat in the map and the count at "0/1".
    const IndexCase cases[] = {
        {"empty type reads as jpeg",
         "{'Version': 2, 'Accounts': [{'AccountId': 3, 'BaseURL': 'u', 'Pictures': ["
         "{'PictureSize': 64, 'PictureMimeType': '', 'PictureFileName': 'a.dat'},"
         "{'PictureSize': 16, 'PictureMimeType': 'image/png', 'PictureFileName': 'b.dat'}]}]}",
         true,
         {"3:16:b.dat:image/png", "3:64:a.dat:image/jpeg"},
         {"AccountPictureStorage::ReadAccountPicturesMapFromJson: 1/1 accounts read"},
         nullptr},
        {"no type reads as jpeg", noType.c_str(), true, {"4:16:a.dat:image/jpeg"}, {}, nullptr},
        {"pictures as a string keeps the address and goes on",
         "{'Version': 3, 'Accounts': [{'AccountId': 8, 'BaseURL': 'kept', 'Pictures': 'x'},"
         "{'AccountId': 9, 'BaseURL': 'v', 'Pictures': None}]}",
         false,
         {"8:kept", "9:v"},
         {"AccountPictureStorage::ReadAccountPicturesFromJson: Invalid json",
          "AccountPictureStorage::ReadAccountPicturesMapFromJson: 1/2 accounts read"},
         nullptr},
        {"version 2 without accounts",
         "{'Version': 2}",
         true,
         {},
         {"AccountPictureStorage::ReadAccountPicturesMapFromJson: 0/0 accounts read"},
         nullptr},
        {"null accounts and a comment",
         "json.dumps({'Version': 2, 'Accounts': None}) + ' // comment'",
         true,
         {},
         {"AccountPictureStorage::ReadAccountPicturesMapFromJson: 0/0 accounts read"},
         nullptr},
        {"a real version counts by its integral part",
         "{'Version': 2.75, 'Accounts': [{'AccountId': 3, 'BaseURL': 'u'}]}",
         true,
         {"3:u"},
         {},
         nullptr},
        {"version 1 is ignored without a line",
         "{'Version': 1, 'Accounts': [{'AccountId': 3, 'BaseURL': 'u'}]}",
         false,
         {},
         {},
         "AccountPictureStorage"},
        {"no version is ignored without a line",
         "{'Accounts': [{'AccountId': 3}]}",
         false,
         {},
         {},
         "AccountPictureStorage"},
        {"versions that are no unsigned 32-bit number are ignored",
         "{'Version': [2**32, -2, '2', [2], {}][int(os.environ['KL_CASE_VARIANT'])], "
         "'Accounts': [{'AccountId': 3}]}",
         false,
         {},
         {},
         "AccountPictureStorage"},
        {"the root is no object", "[{'Version': 2}]", false, {}, {}, nullptr},
        {"accounts as an object",
         "{'Version': 2, 'Accounts': {'AccountId': 3}}",
         false,
         {},
         {"AccountPictureStorage::ReadAccountPicturesMapFromJson: Invalid json"},
         nullptr},
        {"not JSON",
         "'{\"Version\": 2, \"Accounts\": ['",
         false,
         {},
         {"AccountPictureStorage::ReadJsonFile: File could not be parsed:",
          "AccountPictureStorage::ReadPictures. Metafile"},
         nullptr},
        {"no index",
         "None",
         false,
         {},
         {"AccountPictureStorage::ReadJsonFile: Failed to open stream onto",
          "could not be parsed."},
         nullptr},
        {"a folder with a trailing slash gets one slash before the index",
         "None",
         false,
         {},
         {"/pictures.cache could not be parsed."},
         "//pictures.cache",
         true},
        {"a folder with a trailing slash is read",
         "{'Version': 2, 'Accounts': [{'AccountId': 3, 'BaseURL': 'u'}]}",
         true,
         {"3:u"},
         {},
         nullptr,
         true},
        {"file names that reach out or are no plain name are not read",
         "{'Version': 2, 'Accounts': [{'AccountId': 4, 'BaseURL': 'u', 'Pictures': ["
         "{'PictureSize': 16, 'PictureMimeType': '', 'PictureFileName': '../escape.dat'},"
         "{'PictureSize': 64, 'PictureMimeType': '', 'PictureFileName': 'sub/x.dat'},"
         "{'PictureSize': 128, 'PictureMimeType': '', 'PictureFileName': '..'},"
         "{'PictureSize': 256, 'PictureMimeType': '', 'PictureFileName': ''},"
         "{'PictureSize': 512, 'PictureMimeType': '', 'PictureFileName': '/etc/passwd'},"
         "{'PictureSize': 1, 'PictureMimeType': '', 'PictureFileName': 'back\\\\slash.dat'},"
         "{'PictureSize': 2, 'PictureMimeType': '', 'PictureFileName': 'a..b.dat'},"
         "{'PictureSize': 3, 'PictureMimeType': '', 'PictureFileName': '.'},"
         "{'PictureSize': 4, 'PictureMimeType': '', 'PictureFileName': 'nul\\0.dat'},"
         "{'PictureSize': 32, 'PictureMimeType': '', 'PictureFileName': 'fine.dat'}]}]}",
         false,
         {"4:32:fine.dat:image/jpeg"},
         {"AccountPictureStorage::ReadAccountPicturesMapFromJson: 0/1 accounts read"},
         nullptr},
        {"accounts of unexpected types",
         "{'Version': 2, 'Accounts': [7, {'AccountId': -1, 'BaseURL': 'u'},"
         "{'AccountId': 2**32, 'BaseURL': 'u'}, {'AccountId': '6', 'BaseURL': 'u'},"
         "{'AccountId': 6, 'BaseURL': {}}, {'AccountId': 6, 'BaseURL': 17},"
         "{'AccountId': 5, 'BaseURL': 'u', 'Pictures': [3]}, {'AccountId': 2**32 - 1}]}",
         false,
         {"5:u", "4294967295:"},
         {"AccountPictureStorage::ReadAccountPicturesMapFromJson: 1/8 accounts read"},
         nullptr},
        {"a picture size of 2^32 leaves that picture out",
         wrongSize.c_str(),
         false,
         {"4:64:p.dat:image/png"},
         {"AccountPictureStorage::ReadPicture: Invalid picture entry"},
         nullptr},
        {"a number as file name leaves that picture out",
         wrongName.c_str(),
         false,
         {"4:64:p.dat:image/png"},
         {},
         nullptr},
        {"a number as type leaves that picture out",
         wrongType.c_str(),
         false,
         {"4:64:p.dat:image/png"},
         {},
         nullptr},
        {"nesting past the reader's limit",
         "'{\"Version\": 2, \"Accounts\": ' + '[' * 100000 + ']' * 100000 + '}'",
         false,
         {},
         {"could not be parsed."},
         nullptr},
    };
    for (const IndexCase& test : cases)
    {
        // A row that mentions KL_CASE_VARIANT picks its version from a list of five by that index,
        // so it runs five times, from 2**32 to an empty object. The number here has to match the
        // length of that list.
        const int variants =
            std::string(test.python).find("KL_CASE_VARIANT") != std::string::npos ? 5 : 1;
        for (int variant = 0; variant < variants; ++variant)
        {
            SCOPED_TRACE(std::string(test.name) + " #" + std::to_string(variant));
            // A new folder for each run, so a row without an index cannot find the one of the row
            // before.
            kltest::TempDir folder;
            // The variable is set before eval, since the evaluated expression reads it. Text is
            // written raw, which lets a row make broken JSON or a comment that json.dumps would
            // never produce.
            const auto written = kltest::RunPython(
                "import json, os, sys\n"
                "os.environ['KL_CASE_VARIANT'] = sys.argv[3]\n"
                "value = eval(sys.argv[2])\n"
                "if value is not None:\n"
                "    text = value if isinstance(value, str) else json.dumps(value)\n"
                "    open(os.path.join(sys.argv[1], 'pictures.cache'), 'w').write(text)\n"
                "print('ok')\n",
                {folder.Path(), test.python, std::to_string(variant)});
            // Checked before anything is read, so a failure to make the index is not taken for an
            // answer of ReadPictures.
            ASSERT_EQ(written.value_or("python failed"), "ok\n");
            // Opened anew for each run and after Python is done, so the lines found belong to this
            // one call.
            kltest::LogFileCapture log(klhelper::LogLevelVerbose);
            AccountPictureMap accounts;
            // With the slash added, the storage has to join folder and file name without doubling
            // it, which the row with "//pictures.cache" as its absent line checks.
            EXPECT_EQ(test.result, AccountPictureStorage::ReadPictures(
                                       folder.Path() + (test.trailingSlash ? "/" : ""), accounts));
            EXPECT_EQ(test.read, Describe(accounts));
            for (const std::string& line : test.logLines)
            {
                EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.Text();
            }
            // Where this text is just the class name, it rules out each line that carries it: an
            // index of another version is passed over in silence.
            if (test.absentLine)
            {
                EXPECT_FALSE(log.Contains(test.absentLine)) << log.Text();
            }
        }
    }
}

TEST(AccountPictureStorageTest, ReadingKeepsWhatTheMapHeldAndEmptiesOnlyTheUnmodifiedVariant)
{
    kltest::TempDir folder;
    WriteText(folder.File("pictures.cache"),
              R"({"Version": 2, "Accounts": [{"AccountId": 3, "BaseURL": "new", "Pictures": [
                  {"PictureSize": 64, "PictureMimeType": "image/png", "PictureFileName": "a.dat"}]}]})");
    AccountPictureMap accounts;
    // One container under two keys. What matters is which key survives the reading, not what the
    // container holds.
    const auto held = std::make_shared<PictureContainer>(nullptr, klui::Image());
    accounts[3].pictures[64].variants[0] = held;
    accounts[3].pictures[64].variants[4] = held;
    accounts[3].pictures[64].attempts = 2;
    // This account is not in the index, so it shows that reading adds to the map and does not
    // replace it.
    accounts[10].baseURL = "other";
    AccountPictureStorage::ReadPictures(folder.Path(), accounts);
    ASSERT_EQ(2u, accounts.size());
    EXPECT_EQ("other", accounts[10].baseURL);
    // The entry mixes both sources: the file name and the stored flag come from the index, while
    // variant 4 and the two attempts are left from before. Only variant 0, the unmodified picture,
    // is dropped.
    const PictureEntry& entry = accounts[3].pictures[64];
    EXPECT_EQ(0u, entry.variants.count(0));
    EXPECT_EQ(1u, entry.variants.count(4));
    EXPECT_EQ(2u, entry.attempts);
    EXPECT_TRUE(entry.stored);
    EXPECT_EQ("a.dat", entry.fileName);
}

// An empty name is refused with a warning, and the map is left as it was.
TEST(AccountPictureStorageTest, AnEmptyFolderNameReadsNothing)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    AccountPictureMap accounts;
    EXPECT_FALSE(AccountPictureStorage::ReadPictures("", accounts));
    EXPECT_TRUE(accounts.empty());
    EXPECT_TRUE(log.Contains("AccountPictureStorage::ReadPictures. No cache folder given"));
}

TEST(AccountPictureStorageTest, PictureFilesRoundTripAndFailuresAreReported)
{
    kltest::TempDir root;
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    // The zero in the middle would cut the content short if any step treated it as a C string, and
    // the size check below would then find fewer than seven bytes.
    const std::uint8_t bytes[] = {0xff, 0xd8, 0x00, 0x01, 0x02, 0xff, 0xd9};
    const auto written = klhelper::ByteArrayTuple::Copy(bytes, sizeof bytes);
    const std::string path = root.File(AccountPictureStorage::NewPictureFileName());
    ASSERT_TRUE(AccountPictureStorage::WriteFile(path, written));
    klhelper::ByteArrayTuple read;
    ASSERT_TRUE(AccountPictureStorage::ReadFile(path, read));
    EXPECT_TRUE(read.ContentEquals(written));
    EXPECT_EQ(sizeof bytes, fs::file_size(path));

    // Rewriting replaces the file whole, for the user alone: a reader that
    // still holds the old file (here a second name of it) keeps all of its
    // bytes instead of seeing them cut, and no temporary file stays behind.
    const std::string reader = root.File("reader");
    // A hard link is a second name for the same file on disk. Were the file rewritten in place,
    // this name would show the single new byte too; since it keeps the seven old ones, the new
    // content must have come in as another file under the first name.
    ASSERT_EQ(0, ::link(path.c_str(), reader.c_str()));
    ASSERT_TRUE(AccountPictureStorage::WriteFile(path, klhelper::ByteArrayTuple::Copy("x", 1)));
    ASSERT_TRUE(AccountPictureStorage::ReadFile(path, read));
    EXPECT_EQ(1u, read.Length());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes), ReadText(reader));
    // Read and write for the owner and nothing for anyone else, which is mode 0600.
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(path).permissions());
    // Just the picture and its second name are left in the folder; a temporary file would make it
    // three.
    EXPECT_EQ(2, std::distance(fs::directory_iterator(root.Path()), fs::directory_iterator()));
    fs::remove(reader);
    // Empty content is valid: it makes a file of zero bytes, and reading that file succeeds with
    // length 0.
    ASSERT_TRUE(AccountPictureStorage::WriteFile(path, klhelper::ByteArrayTuple()));
    ASSERT_TRUE(AccountPictureStorage::ReadFile(path, read));
    EXPECT_EQ(0u, read.Length());
    EXPECT_EQ("", log.Text());

    // A missing file fails quietly: the cache downloads it again.
    klhelper::ByteArrayTuple untouched = klhelper::ByteArrayTuple::Copy("keep", 4);
    EXPECT_FALSE(AccountPictureStorage::ReadFile(root.File("missing.dat"), untouched));
    EXPECT_EQ(4u, untouched.Length());
    EXPECT_EQ("", log.Text());

    // Neither a folder nor a pipe is read (opening the pipe would wait).
    ASSERT_EQ(0, ::mkfifo(root.File("pipe.dat").c_str(), 0600));
    // The folder and the pipe both exist, so unlike the missing file each of them is logged, which
    // makes the two lines counted below.
    for (const std::string& unreadable : {root.Path(), root.File("pipe.dat")})
    {
        EXPECT_FALSE(AccountPictureStorage::ReadFile(unreadable, untouched)) << unreadable;
        EXPECT_EQ(4u, untouched.Length());
    }
    EXPECT_EQ(
        2u, log.CountContaining("AccountPictureStorage::ReadFile: File content could not be read"));
    // Writing a single file makes no parent folders, unlike WritePictures, so a missing folder is
    // an error that is logged with its path and the system's reason.
    EXPECT_FALSE(AccountPictureStorage::WriteFile(root.File("no/such/folder.dat"), written));
    EXPECT_TRUE(log.Contains("AccountPictureStorage::WriteFile: File could not be written: " +
                             root.File("no/such/folder.dat") + " (No such file or directory)"));
}

TEST(AccountPictureStorageTest, FoldersThatCannotBeMadeAreReported)
{
    kltest::TempDir root;
    // A regular file in the place of a parent folder makes creation below it fail, whatever rights
    // the user running the test has.
    WriteText(root.File("plain"), "a file where a folder should be");
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    EXPECT_TRUE(AccountPictureStorage::CreateCacheFolder(root.File("a/b/c")));
    EXPECT_TRUE(fs::is_directory(root.File("a/b/c")));
    // A folder that already exists counts as success, so callers need not look for it first.
    EXPECT_TRUE(AccountPictureStorage::CreateCacheFolder(root.File("a/b/c")));
    // Writing makes the folder with its parents too.
    EXPECT_TRUE(AccountPictureStorage::WritePictures(root.File("d/e"), AccountPictureMap()));
    EXPECT_TRUE(fs::is_regular_file(root.File("d/e/pictures.cache")));
    EXPECT_EQ("", log.Text());

    EXPECT_FALSE(AccountPictureStorage::CreateCacheFolder(root.File("plain/sub")));
    EXPECT_TRUE(
        log.Contains("AccountPictureStorage::CreateCacheFolder: Failed to create cache folder"));
    // WritePictures reports the failed folder under its own name, so the log tells which call ran
    // into it.
    EXPECT_FALSE(AccountPictureStorage::WritePictures(root.File("plain/sub"), AccountPictureMap()));
    EXPECT_TRUE(
        log.Contains("AccountPictureStorage::WritePictures: Failed to create cache folder"));
    // The file in the way keeps its content: neither call removes it to make room for the folder.
    EXPECT_EQ("a file where a folder should be", ReadText(root.File("plain")));
}

TEST(AccountPictureStorageTest, NewFileNamesAreRandomVersionFourGuidsWithTheDatExtension)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    const std::string first = AccountPictureStorage::NewPictureFileName();
    const std::string second = AccountPictureStorage::NewPictureFileName();
    EXPECT_NE(first, second);
    // A generated name has to pass the storage's own test for plain names, as the names read back
    // from an index must be plain too.
    EXPECT_TRUE(AccountPictureStorage::IsPlainFileName(first));
    // uuid's own text form is lowercase 8-4-4-4-12: it must give back the name.
    const auto out = kltest::RunPython(
        "import sys, uuid\n"
        "for name in sys.argv[1:]:\n"
        "    assert name.endswith('.dat'), name\n"
        "    u = uuid.UUID(name[:-4])\n"
        "    print(str(u) + '.dat' == name, u.version)\n",
        {first, second});
    EXPECT_EQ("True 4\nTrue 4\n", out.value_or("python failed"));
}

}  // namespace
}  // namespace klgui
