#include "datatransfer/filetransfer/CFileTransferThreadServer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/text/TranslateStringID.h"
#include "core/files/FileManagerHelpers.h"
#include "core/logging/LogFormat.h"
#include "datatransfer/filetransfer/CFileTransferThread.h"
#include "datatransfer/transceiver/options/DataTransceiverParticipantOptions.h"
#include "tests/datatransfer/filetransfer/ScriptedClassicPartner.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TempDir.h"

namespace kldatatransceiver
{
namespace
{
namespace fs = std::filesystem;
using klhelper::BCommand;
using kltest::ScriptedClassicPartner;

std::string Translated(const wchar_t* id)
{
    return klhelper::WStringToUtf8(TranslateStringID(id));
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Some bytes that differ from chunk to chunk.
std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t index = 0; index < size; ++index)
    {
        bytes[index] = static_cast<char>((index * 7 + index / 81920) % 251);
    }
    return bytes;
}

std::string RunShell(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        std::array<char, 256> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe))
        {
            output += buffer.data();
        }
        ::pclose(pipe);
    }
    return output;
}

// CRC-32 by python's zlib of a file's first `length` bytes (all for -1).
// Holes of a sparse file are not read: their CRC comes from zlib's own
// crc32_combine over the hole's length, so gibibytes of holes cost nothing.
std::uint32_t PythonCrc32(const std::string& path, long long length = -1)
{
    static const char* const script =
        "import ctypes,os,sys,zlib\n"
        "z=ctypes.CDLL('libz.so.1')\n"
        "z.crc32_combine64.restype=ctypes.c_ulong\n"
        "z.crc32_combine64.argtypes=[ctypes.c_ulong,ctypes.c_ulong,ctypes.c_int64]\n"
        "def zeros(n):\n"
        " c,b,l=0,zlib.crc32(bytes(1)),1\n"
        " while n:\n"
        "  if n&1: c=z.crc32_combine64(c,b,l)\n"
        "  b=z.crc32_combine64(b,b,l);l*=2;n>>=1\n"
        " return c\n"
        "f=os.open(sys.argv[1],os.O_RDONLY);n=int(sys.argv[2]);end=os.fstat(f).st_size\n"
        "end=end if n<0 else min(n,end);p=0;c=0\n"
        "while p<end:\n"
        " try: d=min(os.lseek(f,p,os.SEEK_DATA),end)\n"
        " except OSError: d=end\n"
        " c=z.crc32_combine64(c,zeros(d-p),d-p);p=d\n"
        " h=min(os.lseek(f,p,os.SEEK_HOLE),end) if p<end else end\n"
        " while p<h:\n"
        "  b=os.pread(f,min(h-p,1<<20),p)\n"
        "  if not b: sys.exit('short read')\n"
        "  c=zlib.crc32(b,c);p+=len(b)\n"
        "print(c)\n";
    return static_cast<std::uint32_t>(std::stoul(RunShell(
        std::string("python3 -c \"") + script + "\" '" + path + "' " + std::to_string(length))));
}

std::string Sha256(const std::string& path)
{
    return RunShell("sha256sum '" + path + "' | cut -d' ' -f1");
}

std::wstring Wide(const std::string& text)
{
    return klhelper::Utf8ToWString(text);
}

std::string Text(const BCommand& command, std::uint8_t number)
{
    return klhelper::WStringToUtf8(command.GetParamString(number).second);
}

std::uint32_t U32(const BCommand& command, std::uint8_t number)
{
    return command.GetParamUInt(number).second;
}

std::uint64_t U64(const BCommand& command, std::uint8_t number)
{
    return command.GetParamUINT64(number).second;
}

void AddU64(BCommand& command, std::uint8_t number, std::uint64_t value)
{
    command.AddParam(number, klhelper::SerializeInteger64(static_cast<std::int64_t>(value)));
}

void AddByte(BCommand& command, std::uint8_t number, std::uint8_t value)
{
    command.AddParam(number, &value, 1);
}

std::wstring PathList(const std::vector<std::string>& names)
{
    std::vector<fs::path> paths(names.begin(), names.end());
    return CFileTransferThread::AddParamPathList(paths);
}

// "type" or "253:kind" of each command.
std::vector<std::string> Types(const std::vector<BCommand>& commands)
{
    std::vector<std::string> types;
    for (const auto& command : commands)
    {
        std::string type = std::to_string(command.GetCommandType());
        if (command.GetCommandType() == 253)
        {
            type += ":" + std::to_string(U32(command, 0));
        }
        types.push_back(type);
    }
    return types;
}

TEST(CFileTransferThreadServerTest, TheSessionIsGrantedOrRefusedByTheAccessValueAndConfirmation)
{
    const struct
    {
        int access;
        bool confirmed;
        bool granted;
    } cases[] = {
        {0, false, true}, {0, true, true},   {1, false, false},
        {1, true, true},  {2, false, false}, {2, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.access) + (c.confirmed ? " confirmed" : ""));
        ScriptedClassicPartner partner(c.access, c.confirmed);
        partner.Send(200, [](BCommand& command) { command.AddParam(2, std::wstring()); });
        const BCommand reply = partner.Next();
        EXPECT_EQ(partner.Registrations(), 1);
        // The envelope: class 4, the file stream, the protocol value, the
        // server's first sequence number.
        EXPECT_EQ(reply.GetParamUChar(254).second, 4);
        EXPECT_EQ(U32(reply, 246), ScriptedClassicPartner::kStreamId);
        EXPECT_FALSE(reply.HasParam(245));
        EXPECT_EQ(U32(reply, 1), 1001u);
        EXPECT_EQ(reply.GetParamUInt(26), std::make_pair(4u, 0u));
        if (c.granted)
        {
            EXPECT_EQ(reply.GetCommandType(), 200);
            EXPECT_EQ(Text(reply, 6), "download,upload,newfolder,newfile,delete,seek");
        }
        else
        {
            EXPECT_EQ(reply.GetCommandType(), 253);
            EXPECT_EQ(U32(reply, 0), 2u);
            EXPECT_EQ(U32(reply, 7), 1u);
        }
        // A refused session takes nothing but its end.
        partner.Send(201, [](BCommand& command) { command.AddParam(2, std::wstring()); });
        EXPECT_EQ(Types(partner.Drain()),
                  c.granted ? std::vector<std::string>{"201"} : std::vector<std::string>{});
        partner.Send(255, [](BCommand& command) { command.AddParamUInt(7, 2); });
        const BCommand end = partner.Next();
        EXPECT_EQ(end.GetCommandType(), 255);
        EXPECT_EQ(U32(end, 7), 1u);
        const std::string name =
            klhelper::WStringToUtf8(partner.manager->GetParticipantOptions(partner.partner)
                                        ->GetClassicalFileTransferOptions()
                                        ->GetParticipantDisplayName());
        // Start, decision, the granted session's listing, end: the end line
        // is written after the end command went out.
        const std::size_t lineCount = c.granted ? 4 : 3;
        ASSERT_TRUE(kltest::WaitUntil([&] { return partner.log->Lines().size() >= lineCount; }));
        const auto lines = partner.log->Lines();
        EXPECT_EQ(lines.size(), lineCount);
        EXPECT_EQ(lines[0], "- " + Translated(L"IDS_FT_SRV_MSG_SERVER_START"));
        const std::wstring decided =
            (klhelper::LogFormat(TranslateStringID(c.granted ? L"IDS_FT_SRV_MSG_ALLOWED"
                                                             : L"IDS_FT_SRV_MSG_DENIED")) %
             Wide(name))
                .Str();
        EXPECT_EQ(lines[1], "- " + klhelper::WStringToUtf8(decided) + (c.granted ? "" : " (2)"));
        EXPECT_EQ(lines.back(), "- " + Translated(L"IDS_FT_SRV_MSG_SERVER_END"));
    }
}

TEST(CFileTransferThreadServerTest, OnlyAProperSessionRequestOpensTheSession)
{
    ScriptedClassicPartner partner(0, false, false);
    // Without registered streams every command carries 245 = 7.
    partner.Send(200, [](BCommand& command) { command.AddParamUInt(1, 1000); });
    const BCommand wrongValue = partner.Next();
    EXPECT_EQ(Types({wrongValue}), std::vector<std::string>{"253:1"});
    EXPECT_EQ(U32(wrongValue, 245), 7u);
    EXPECT_FALSE(wrongValue.HasParam(246));
    partner.Send(201, [](BCommand& command) { command.AddParam(2, std::wstring()); });
    EXPECT_TRUE(partner.Drain().empty());
    partner.OpenSession();
    // A second session request of an open session is dropped.
    partner.Send(200);
    EXPECT_TRUE(partner.Drain().empty());

    // Another participant's first command finds no server thread: the
    // instance refuses the session without a thread's envelope.
    const klhelper::ParticipantIdentifier stranger(0x0A000009, 1);
    partner.Send(201, {}, &stranger);
    const BCommand refusal = partner.Next();
    EXPECT_EQ(Types({refusal}), std::vector<std::string>{"253:2"});
    EXPECT_EQ(U32(refusal, 7), 1u);
    EXPECT_EQ(U32(refusal, 245), 2u);
    EXPECT_FALSE(refusal.HasParam(246));
    EXPECT_FALSE(refusal.HasParam(26));
    // Its end of session is dropped without an answer.
    partner.Send(255, {}, &stranger);
    EXPECT_TRUE(partner.Drain().empty());
}

TEST(CFileTransferThreadServerTest, AFailedStreamRegistrationEndsTheThread)
{
    ScriptedClassicPartner partner(0);
    partner.RefuseRegistration();
    partner.Send(200);
    const BCommand end = partner.Next();
    EXPECT_EQ(end.GetCommandType(), 255);
    EXPECT_EQ(U32(end, 7), 1u);
    EXPECT_EQ(U32(end, 246), 0u);
    ASSERT_TRUE(kltest::WaitUntil(
        [&] { return !partner.manager->GetClassicalFileTransfer()->IsServerRunning(); }));
}

TEST(CFileTransferThreadServerTest, ListingsResolveRootsAbsoluteAndRelativeFolders)
{
    kltest::TempDir dir;
    fs::create_directories(dir.File("a/sub"));
    WriteFile(dir.File("a/file"), "12345");
    ScriptedClassicPartner partner(0);
    partner.OpenSession();

    auto list = [&](const std::string& folder)
    {
        partner.Send(201, [&](BCommand& command) { command.AddParam(2, Wide(folder)); });
        return partner.Next();
    };
    // Name and attributes (the home mark above them) of each record.
    auto names = [](const BCommand& reply)
    {
        std::vector<std::pair<std::string, std::uint32_t>> found;
        const auto records = reply.GetParam(3);
        for (std::uint32_t index = 0; index < U32(reply, 8); ++index)
        {
            klhelper::WIN32_FIND_DATA record;
            std::memcpy(&record, records.Data() + index * 592, 592);
            found.emplace_back(
                klhelper::WStringToUtf8(klhelper::CFileManager::GetFindDataFileName(record)),
                record.dwFileAttributes | (record.dwReserved0 << 8));
        }
        std::sort(found.begin(), found.end());
        return found;
    };

    const BCommand roots = list("");
    ASSERT_EQ(roots.GetCommandType(), 201);
    EXPECT_EQ(roots.GetParam(3).Length(), 2u * 592);
    auto rootNames = names(roots);
    ASSERT_EQ(rootNames.size(), 2u);
    // The file-system root, then the user's home folder by its full path.
    const auto drive = std::find_if(rootNames.begin(), rootNames.end(),
                                    [](const auto& entry) { return entry.second == 0x2000000u; });
    ASSERT_NE(drive, rootNames.end());
    EXPECT_EQ(drive->first, "/");
    rootNames.erase(drive);
    EXPECT_TRUE(fs::is_directory(rootNames[0].first));
    EXPECT_EQ(rootNames[0].second, 0x110u);

    const BCommand absolute = list(dir.File("a"));
    EXPECT_EQ(Text(absolute, 2), dir.File("a"));
    EXPECT_EQ(names(absolute),
              (std::vector<std::pair<std::string, std::uint32_t>>{{"file", 0x80}, {"sub", 0x10}}));
    // The roots leave the current folder as it was.
    list("");
    const BCommand relative = list("sub");
    EXPECT_EQ(relative.GetCommandType(), 201);
    EXPECT_EQ(Text(relative, 2), dir.File("a/sub"));
    EXPECT_EQ(U32(relative, 8), 0u);
    EXPECT_FALSE(relative.HasParam(3));

    const BCommand aFile = list(dir.File("a/file"));
    EXPECT_EQ(Types({aFile}), std::vector<std::string>{"253:3"});
    EXPECT_NE(U32(aFile, 5), 0u);
    const auto lines = partner.log->Lines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  klhelper::WStringToUtf8(
                      (klhelper::LogFormat(TranslateStringID(L"IDS_FT_SRV_MSG_ERROR_GET_FOLDER")) %
                       Wide(dir.File("a/file")) % std::wstring())
                          .Str())),
        lines.end());
}

TEST(CFileTransferThreadServerTest, NewFolderRenameAndDeleteAnswerInOrder)
{
    kltest::TempDir dir;
    ScriptedClassicPartner partner(0);
    partner.OpenSession();
    auto newFolder = [&](const std::string& path)
    {
        partner.Send(211, [&](BCommand& command) { command.AddParam(25, Wide(path)); });
        return partner.Next();
    };
    const BCommand created = newFolder(dir.File("x/y"));
    EXPECT_EQ(created.GetCommandType(), 211);
    EXPECT_EQ(Text(created, 25), dir.File("x/y"));
    EXPECT_TRUE(fs::is_directory(dir.File("x/y")));
    const BCommand exists = newFolder(dir.File("x/y"));
    EXPECT_EQ(Types({exists}), std::vector<std::string>{"253:0"});
    EXPECT_EQ(Text(exists, 25), dir.File("x/y"));
    const BCommand empty = newFolder("");
    EXPECT_EQ(Types({empty}), std::vector<std::string>{"253:7"});
    EXPECT_EQ(U32(empty, 5), 5u);

    partner.Send(212,
                 [&](BCommand& command)
                 {
                     command.AddParam(2, Wide(dir.File("x")));
                     command.AddParam(27, std::wstring(L"y"));
                     command.AddParam(28, std::wstring(L"z"));
                 });
    const BCommand renamed = partner.Next();
    EXPECT_EQ(renamed.GetCommandType(), 212);
    EXPECT_EQ(Text(renamed, 27), dir.File("x/y"));
    EXPECT_EQ(Text(renamed, 28), dir.File("x/z"));
    EXPECT_EQ(renamed.GetParamUChar(31).second, 1);
    EXPECT_TRUE(fs::is_directory(dir.File("x/z")));
    partner.Send(212,
                 [&](BCommand& command)
                 {
                     command.AddParam(2, Wide(dir.File("x")));
                     command.AddParam(27, std::wstring(L"gone"));
                     command.AddParam(28, std::wstring(L"z2"));
                 });
    EXPECT_EQ(Types({partner.Next()}), std::vector<std::string>{"253:11"});

    WriteFile(dir.File("x/z/f"), "1");
    WriteFile(dir.File("x/top"), "2");
    partner.Send(213,
                 [&](BCommand& command)
                 {
                     command.AddParam(2, Wide(dir.File("x")));
                     command.AddParam(4, PathList({"top", "z"}));
                 });
    std::vector<std::string> statuses;
    for (;;)
    {
        const BCommand status = partner.Next();
        ASSERT_EQ(status.GetCommandType(), 213);
        std::string entry = std::to_string(U32(status, 7));
        if (status.HasParam(11))
        {
            entry += " " + fs::path(Text(status, 11)).lexically_relative(dir.Path()).string() +
                     " " + std::to_string(U32(status, 5)) + " " +
                     std::to_string(status.GetParamUChar(31).second);
        }
        statuses.push_back(entry);
        if (U32(status, 7) == 5)
        {
            break;
        }
    }
    EXPECT_EQ(statuses,
              (std::vector<std::string>{"4", "6 x/top 0 0", "6 x/z/f 0 0", "7 x/z 0 1", "5"}));
    EXPECT_FALSE(fs::exists(dir.File("x/z")));
    EXPECT_FALSE(fs::exists(dir.File("x/top")));

    // A delete without a terminated list or without a folder; the marker of
    // the delete above refuses a second one until a listing clears it.
    partner.Send(213, [&](BCommand& command) { command.AddParam(4, std::wstring(L"top")); });
    EXPECT_TRUE(partner.Drain().empty());
    partner.Send(201, [&](BCommand& command) { command.AddParam(2, Wide(dir.Path())); });
    EXPECT_EQ(partner.Next().GetCommandType(), 201);
    partner.Send(213, [&](BCommand& command) { command.AddParam(4, std::wstring(L"top")); });
    EXPECT_EQ(Types({partner.Next()}), std::vector<std::string>{"253:6"});
    partner.Send(213, [&](BCommand& command) { command.AddParam(4, PathList({"top"})); });
    EXPECT_EQ(Types({partner.Next()}), std::vector<std::string>{"253:8"});
}

TEST(CFileTransferThreadServerTest, NamesWithControlCharactersAreNeitherMadeNorGivenByRename)
{
    const kltest::LogFileCapture log;
    kltest::TempDir dir;
    fs::create_directories(dir.File("x/y"));
    ScriptedClassicPartner partner(0);
    partner.OpenSession();
    const struct
    {
        std::wstring name;
        std::string logged;
    } names[] = {
        {L"line\nbreak", "line\\nbreak"},
        {std::wstring(L"cut\0short", 9), "cut\\x00short"},
        {L"tab\there", "tab\\there"},
    };
    for (const auto& each : names)
    {
        SCOPED_TRACE(each.logged);
        const std::wstring folder = Wide(dir.File("x") + "/") + each.name;
        partner.Send(211, [&](BCommand& command) { command.AddParam(25, folder); });
        const BCommand notMade = partner.Next();
        EXPECT_EQ(Types({notMade}), std::vector<std::string>{"253:0"});
        EXPECT_EQ(U32(notMade, 5), static_cast<std::uint32_t>(EINVAL));
        partner.Send(212,
                     [&](BCommand& command)
                     {
                         command.AddParam(2, Wide(dir.File("x")));
                         command.AddParam(27, std::wstring(L"y"));
                         command.AddParam(28, each.name);
                     });
        const BCommand notRenamed = partner.Next();
        EXPECT_EQ(Types({notRenamed}), std::vector<std::string>{"253:11"});
        EXPECT_EQ(U32(notRenamed, 5), static_cast<std::uint32_t>(EINVAL));
        EXPECT_TRUE(log.WaitForLine(each.logged));
        EXPECT_EQ(log.CountContaining(each.logged), 2u) << log.Text();
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("x")), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_directory(dir.File("x/y")));
}

TEST(CFileTransferThreadServerTest, ConfirmationsAskUntilTheUserAllowsTheRestOfTheSession)
{
    kltest::TempDir dir;
    ScriptedClassicPartner partner(1, true);
    partner.OpenSession();
    partner.log->Script({3, 2});
    auto newFolder = [&](const std::string& name)
    {
        partner.Send(211, [&](BCommand& command) { command.AddParam(25, Wide(dir.File(name))); });
        return partner.Next();
    };
    const BCommand denied = newFolder("a");
    EXPECT_EQ(Types({denied}), std::vector<std::string>{"253:2"});
    EXPECT_EQ(U32(denied, 7), 6u);
    EXPECT_EQ(newFolder("b").GetCommandType(), 211);
    EXPECT_EQ(newFolder("c").GetCommandType(), 211);
    EXPECT_EQ(partner.log->Questions(), (std::vector<std::string>{"new folder", "new folder"}));
    EXPECT_FALSE(fs::exists(dir.File("a")));
}

// A client that downloads: answers every announced file with `decide` and
// writes the chunks below `target`.
struct DownloadRecord
{
    std::vector<std::string> flow;  // the commands in order, 207 apart
    std::vector<std::pair<std::uint32_t, std::uint64_t>> sizeCounts;
    std::map<std::string, std::uint32_t> crcs;
    std::vector<std::string> lines;
};

DownloadRecord Download(
    ScriptedClassicPartner& partner, const std::string& folder,
    const std::vector<std::string>& names, const std::string& target,
    const std::function<bool(const BCommand& announced, ScriptedClassicPartner&)>& decide = {})
{
    DownloadRecord record;
    partner.Send(202,
                 [&](BCommand& command)
                 {
                     command.AddParam(2, Wide(folder));
                     command.AddParam(4, PathList(names));
                 });
    std::ofstream out;
    std::string current;
    for (;;)
    {
        const BCommand command = partner.Next();
        const int type = command.GetCommandType();
        if (type == 0)
        {
            ADD_FAILURE() << "the download stalled";
            break;
        }
        if (type == 207)
        {
            record.sizeCounts.emplace_back(U32(command, 8), command.GetParamUChar(10).second);
            continue;
        }
        std::string entry = Types({command})[0];
        if (type == 205 || type == 208 || (type == 253 && command.HasParam(11)))
        {
            const std::string path = Text(command, type == 208 ? 2 : 11);
            entry += " " + fs::path(path).lexically_relative(folder).string();
            if (type == 205)
            {
                current = path;
                record.crcs[path] = U32(command, 29);
                out.close();
                const fs::path written =
                    fs::path(target) / fs::path(path).lexically_relative(folder);
                fs::create_directories(written.parent_path());
                out.open(written, std::ios::binary | std::ios::trunc);
                if (!decide || decide(command, partner))
                {
                    partner.Send(205,
                                 [](BCommand& answer)
                                 {
                                     AddU64(answer, 16, 0);
                                     answer.AddParamUInt(20, 1);
                                     answer.AddParamUInt(29, 0);
                                 });
                }
            }
        }
        if (type == 206)
        {
            const auto data = command.GetParam(13);
            out.write(reinterpret_cast<const char*>(data.Data()), data.Length());
            partner.Send(206, [&](BCommand& ack) { AddU64(ack, 18, U32(command, 18)); });
            if (!record.flow.empty() && record.flow.back() == "206")
            {
                continue;
            }
        }
        record.flow.push_back(entry);
        if (type == 210)
        {
            break;
        }
    }
    out.close();
    record.lines = partner.log->Lines();
    return record;
}

TEST(CFileTransferThreadServerTest, ATreeIsDownloadedInWalkOrderAndArrivesByteIdentical)
{
    kltest::TempDir source;
    kltest::TempDir target;
    const std::vector<std::size_t> sizes = {0, 1, 81919, 81920, 81921};
    fs::create_directories(source.File("tree/deep"));
    for (std::size_t index = 0; index < sizes.size(); ++index)
    {
        WriteFile(source.File("tree/f" + std::to_string(index)), Pattern(sizes[index]));
    }
    for (int index = 0; index < 7; ++index)
    {
        WriteFile(source.File("tree/deep/g" + std::to_string(index)), Pattern(index * 1000));
    }
    WriteFile(source.File("single"), Pattern(5));
    ScriptedClassicPartner partner(0);
    partner.OpenSession();
    const DownloadRecord record =
        Download(partner, source.Path(), {"tree", "single"}, target.Path());

    // The named file first, then the folder before its files, its
    // sub-folder after them; chunks of a file come in a row.
    std::vector<std::string> walk;
    for (const auto& entry : record.flow)
    {
        if (entry.rfind("205 ", 0) == 0 || entry.rfind("208 ", 0) == 0)
        {
            walk.push_back(entry);
        }
    }
    ASSERT_EQ(walk.size(), 15u);
    EXPECT_EQ(walk[0], "205 single");
    EXPECT_EQ(walk[1], "208 tree");
    EXPECT_EQ(walk[7], "208 tree/deep");
    EXPECT_EQ(record.flow.front(), "204");
    EXPECT_EQ(record.flow.back(), "210");
    // Thirteen files: one count after the tenth, one final.
    EXPECT_EQ(record.sizeCounts,
              (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{10, 0}, {13, 1}}));
    for (const auto& [path, crc] : record.crcs)
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(crc, PythonCrc32(path));
        const std::string copy =
            (fs::path(target.Path()) / fs::path(path).lexically_relative(source.Path())).string();
        EXPECT_EQ(Sha256(copy), Sha256(path));
    }
    EXPECT_NE(std::find(record.lines.begin(), record.lines.end(),
                        "- " + Translated(L"IDS_FT_SRV_MSG_PROCESS_FINISHED")),
              record.lines.end());

    // A download whose list names nothing (no terminated entry) is refused.
    partner.Send(202,
                 [&](BCommand& command)
                 {
                     command.AddParam(2, Wide(source.Path()));
                     command.AddParam(4, std::wstring(L"tree"));
                 });
    EXPECT_EQ(Types({partner.Next()}), std::vector<std::string>{"253:6"});
}

TEST(CFileTransferThreadServerTest, AFileThatCannotBeOpenedIsReportedAndTheWalkGoesOn)
{
    if (::geteuid() == 0)
    {
        GTEST_SKIP() << "every file is readable for root";
    }
    kltest::TempDir source;
    kltest::TempDir target;
    WriteFile(source.File("closed"), "secret");
    ::chmod(source.File("closed").c_str(), 0);
    WriteFile(source.File("open"), "data");
    ScriptedClassicPartner partner(0);
    partner.OpenSession();
    const DownloadRecord record =
        Download(partner, source.Path(), {"closed", "open"}, target.Path());
    EXPECT_EQ(record.flow,
              (std::vector<std::string>{"204", "253:11 closed", "205 open", "206", "210"}));
}

TEST(CFileTransferThreadServerTest, AResumeContinuesOnlyWhenTheCrcOfThePrefixMatches)
{
    kltest::TempDir source;
    const std::string content = Pattern(81921);
    WriteFile(source.File("f"), content);
    const std::uint32_t prefixCrc = PythonCrc32(source.File("f"), 1000);
    const std::uint32_t wholeCrc = PythonCrc32(source.File("f"));
    const struct
    {
        const char* name;
        std::uint64_t length;
        std::uint32_t crc;
        int restart;       // -1: error kind 11
        std::size_t from;  // where the first chunk starts
    } cases[] = {
        {"longer than the file", 90000, prefixCrc, 1, 0},
        {"another prefix", 1000, prefixCrc ^ 1, 1, 0},
        {"the prefix matches", 1000, prefixCrc, 0, 1000},
        {"a new file asks with offset 0 and CRC 0", 0, 0, 1, 0},
        {"the whole file matches", 81921, wholeCrc, -1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptedClassicPartner partner(0);
        partner.OpenSession();
        partner.Send(202,
                     [&](BCommand& command)
                     {
                         command.AddParam(2, Wide(source.Path()));
                         command.AddParam(4, PathList({"f"}));
                     });
        EXPECT_EQ(partner.Next().GetCommandType(), 204);
        BCommand announced = partner.Next();
        while (announced.GetCommandType() == 207)
        {
            announced = partner.Next();
        }
        ASSERT_EQ(announced.GetCommandType(), 205);
        EXPECT_EQ(U64(announced, 15), 81921u);
        EXPECT_EQ(U32(announced, 29), wholeCrc);
        EXPECT_EQ(announced.GetParamUInt(18), std::make_pair(4u, 1u));
        partner.Send(205,
                     [&](BCommand& answer)
                     {
                         AddU64(answer, 16, c.length);
                         answer.AddParamUInt(20, 3);
                         answer.AddParamUInt(29, c.crc);
                     });
        BCommand chunk = partner.Next();
        while (chunk.GetCommandType() == 207)
        {
            chunk = partner.Next();
        }
        if (c.restart < 0)
        {
            EXPECT_EQ(Types({chunk}), std::vector<std::string>{"253:11"});
            continue;
        }
        ASSERT_EQ(chunk.GetCommandType(), 206);
        EXPECT_EQ(chunk.GetParamUChar(30).second, c.restart);
        const auto data = chunk.GetParam(13);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.Data()), data.Length()),
                  content.substr(c.from, 81920));
    }
}

TEST(CFileTransferThreadServerTest, AbortsSkipTheFileOrEndTheWholeDownload)
{
    kltest::TempDir source;
    kltest::TempDir target;
    WriteFile(source.File("a"), Pattern(200000));
    WriteFile(source.File("b"), Pattern(10));
    for (const int scope : {0, 1})
    {
        SCOPED_TRACE(scope);
        ScriptedClassicPartner partner(0);
        partner.OpenSession();
        bool aborted = false;
        const DownloadRecord record =
            Download(partner, source.Path(), {"a", "b"}, target.Path(),
                     [&](const BCommand&, ScriptedClassicPartner& client)
                     {
                         if (aborted)
                         {
                             return true;
                         }
                         aborted = true;
                         client.Send(254, [&](BCommand& abort)
                                     { AddByte(abort, 17, static_cast<std::uint8_t>(scope)); });
                         return false;
                     });
        const std::vector<std::string> expected =
            scope == 0 ? std::vector<std::string>{"204", "205 a", "205 b", "206", "210"}
                       : std::vector<std::string>{"204", "205 a", "210"};
        EXPECT_EQ(record.flow, expected);
        // Only the abort of the whole transfer is logged, before its end.
        const auto abortLine = std::find(record.lines.begin(), record.lines.end(),
                                         "- " + Translated(L"IDS_FT_SRV_MSG_ABORT_FT"));
        const auto finished = std::find(record.lines.begin(), record.lines.end(),
                                        "- " + Translated(L"IDS_FT_SRV_MSG_PROCESS_FINISHED"));
        EXPECT_NE(finished, record.lines.end());
        EXPECT_EQ(abortLine != record.lines.end(), scope == 1);
        if (scope == 1)
        {
            EXPECT_LT(abortLine, finished);
        }
    }
}

TEST(CFileTransferThreadServerTest, ASenderWaitingAtTheGateEndsWithItsEndWhenANewDownloadStarts)
{
    kltest::TempDir source;
    WriteFile(source.File("a"), Pattern(10));
    ScriptedClassicPartner partner(0);
    partner.OpenSession();
    auto request = [&]
    {
        partner.Send(202,
                     [&](BCommand& command)
                     {
                         command.AddParam(2, Wide(source.Path()));
                         command.AddParam(4, PathList({"a"}));
                     });
    };
    request();
    // The partner never answers the 205; a listing returns the thread to
    // its normal set while the file sender waits at the gate.
    std::vector<std::string> flow = Types(partner.Drain());
    flow.erase(std::remove(flow.begin(), flow.end(), "207"), flow.end());
    EXPECT_EQ(flow, (std::vector<std::string>{"204", "205"}));
    partner.Send(201, [&](BCommand& command) { command.AddParam(2, Wide(source.Path())); });
    EXPECT_EQ(partner.Next().GetCommandType(), 201);
    request();
    flow = Types(partner.Drain());
    flow.erase(std::remove(flow.begin(), flow.end(), "207"), flow.end());
    EXPECT_EQ(flow, (std::vector<std::string>{"210", "204", "205"}));
    // The session ends with the new sender at the gate: nothing hangs.
    partner.Send(255);
    EXPECT_EQ(Types(partner.Drain()), (std::vector<std::string>{"210", "255"}));
}

// A client that uploads into `target`.
struct Uploader
{
    ScriptedClassicPartner& partner;
    std::string target;

    void Begin(const std::vector<std::string>& names)
    {
        partner.Send(203,
                     [&](BCommand& command)
                     {
                         command.AddParam(4, PathList(names));
                         command.AddParam(25, Wide(target));
                     });
        EXPECT_EQ(partner.Next().GetCommandType(), 202);
        partner.Send(204);
    }
    void Announce(const std::string& path, std::uint64_t size, std::uint64_t fileTime)
    {
        partner.Send(205,
                     [&](BCommand& command)
                     {
                         command.AddParamUInt(18, 1);
                         command.AddParam(11, Wide(path));
                         AddU64(command, 15, size);
                         AddU64(command, 32, fileTime);
                     });
    }
    void Chunk(const std::string& data)
    {
        partner.Send(206,
                     [&](BCommand& command)
                     {
                         command.AddParamUInt(18, 1);
                         command.AddParam(13, data.data(), static_cast<std::int32_t>(data.size()));
                     });
        const BCommand receipt = partner.Next();
        EXPECT_EQ(receipt.GetCommandType(), 206);
        EXPECT_EQ(receipt.GetParamINT64(18), std::make_pair(8u, std::int64_t{1}));
    }
    void Answer(std::uint32_t decision)
    {
        partner.Send(253,
                     [&](BCommand& command)
                     {
                         command.AddParamUInt(18, 1);
                         command.AddParamUInt(20, decision);
                     });
    }
};

TEST(CFileTransferThreadServerTest, UploadsWriteResumeAndSetTheTimesOnClose)
{
    kltest::TempDir dir;
    const std::string target = dir.File("in");
    ScriptedClassicPartner partner(0);
    partner.OpenSession();
    Uploader client{partner, target};
    client.Begin({"folder", "x"});
    // 1,000,000,000 seconds after 1970.
    const std::uint64_t fileTime = 1000000000ull * 10000000 + 116444736000000000ull;

    partner.Send(208, [&](BCommand& command) { command.AddParam(25, Wide(target + "/folder")); });
    client.Announce(target + "/folder/x", 6, fileTime);
    const BCommand opened = partner.Next();
    ASSERT_EQ(opened.GetCommandType(), 205);
    EXPECT_EQ(U64(opened, 16), 0u);
    client.Chunk("abc");
    client.Chunk("def");

    // The file exists: the partner is asked (kind 4) and resumes.
    WriteFile(target + "/y", "12");
    client.Announce(target + "/y", 4, fileTime);
    const BCommand query = partner.Next();
    EXPECT_EQ(Types({query}), std::vector<std::string>{"253:4"});
    EXPECT_EQ(U64(query, 15), 2u);
    EXPECT_EQ(U32(query, 29), PythonCrc32(target + "/y"));
    EXPECT_EQ(query.GetParam(22).Length(), 592u);
    EXPECT_EQ(U32(query, 20), 5u);
    // The times are set when a file is closed by the next one or by 210.
    EXPECT_EQ(klhelper::CFileManager::GetFileTime(target + "/folder/x"), 1000000000);
    client.Answer(3);
    const BCommand resumed = partner.Next();
    ASSERT_EQ(resumed.GetCommandType(), 205);
    EXPECT_EQ(U64(resumed, 16), 2u);
    client.Chunk("34");
    partner.Send(210);
    EXPECT_TRUE(kltest::WaitUntil(
        [&] { return klhelper::CFileManager::GetFileTime(target + "/y") == 1000000000; }));
    EXPECT_EQ(ReadFile(target + "/folder/x"), "abcdef");
    EXPECT_EQ(ReadFile(target + "/y"), "1234");

    // A target that cannot be opened (a folder of that name) is asked
    // about with kind 11; the partner skips it.
    client.Begin({"z"});
    fs::create_directories(target + "/z");
    client.Announce(target + "/z", 1, fileTime);
    const BCommand cannot = partner.Next();
    EXPECT_EQ(Types({cannot}), std::vector<std::string>{"253:11"});
    EXPECT_EQ(Text(cannot, 11), target + "/z");
    client.Answer(5);
    partner.Send(210);
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            const auto lines = partner.log->Lines();
            return std::count(lines.begin(), lines.end(),
                              "- " + Translated(L"IDS_FT_SRV_MSG_PROCESS_FINISHED")) == 2;
        }));
    const auto lines = partner.log->Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "- " + klhelper::WStringToUtf8(
                                   (klhelper::LogFormat(TranslateStringID(L"IDS_FT_SRV_MSG_SKIP")) %
                                    Wide(target + "/z") % std::wstring())
                                       .Str())),
              lines.end());
}

TEST(CFileTransferThreadServerTest, AnUploadWritesNothingOutsideItsTargetFolder)
{
    kltest::TempDir dir;
    const std::string target = dir.File("in");
    fs::create_directories(target);
    ScriptedClassicPartner partner(0);
    partner.OpenSession();
    Uploader client{partner, target};
    client.Begin({"x"});
    for (const std::string& path :
         {target + "/../out", dir.File("out"), target + "/a/../../out", std::string("out"), target})
    {
        SCOPED_TRACE(path);
        client.Announce(path, 1, 0);
        EXPECT_EQ(Types({partner.Next()}), std::vector<std::string>{"253:12"});
    }
    for (const std::string& folder : {target + "/../outside", dir.File("outside")})
    {
        partner.Send(208, [&](BCommand& command) { command.AddParam(25, Wide(folder)); });
        EXPECT_EQ(Types({partner.Next()}), std::vector<std::string>{"253:12"});
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    // Inside the target all is well.
    partner.Send(208, [&](BCommand& command) { command.AddParam(25, Wide(target)); });
    client.Announce(target + "/a/./b", 1, 0);
    const BCommand opened = partner.Next();
    EXPECT_EQ(opened.GetCommandType(), 205) << U32(opened, 0) << " " << U32(opened, 5);
    EXPECT_TRUE(fs::exists(target + "/a/b"));
}

// Links in the target folder, names with control characters and files that
// outgrow their announced size: nothing is written outside the target or
// through a link, and each refusal is logged once with its name escaped.
TEST(CFileTransferThreadServerTest, AnUploadWritesNothingThroughLinksOrPastItsAnnouncedSize)
{
    const kltest::LogFileCapture log;
    kltest::TempDir dir;
    const std::string target = dir.File("in");
    const std::string outside = dir.File("outside");
    fs::create_directories(target);
    fs::create_directories(outside);
    WriteFile(outside + "/victim.txt", "victim");
    fs::create_directory_symlink("../outside", target + "/dirlink");
    fs::create_symlink("../outside/victim.txt", target + "/link.txt");
    fs::create_symlink("../outside/new.txt", target + "/dangling.txt");
    ScriptedClassicPartner partner(0);
    partner.OpenSession();
    Uploader client{partner, target};
    client.Begin({"x"});

    partner.Send(208,
                 [&](BCommand& command) { command.AddParam(25, Wide(target + "/dirlink/sub")); });
    EXPECT_EQ(Types({partner.Next()}), std::vector<std::string>{"253:12"});
    EXPECT_EQ(log.CountContaining("dirlink/sub"), 1u);

    const std::uint64_t kHuge = ~std::uint64_t{0};
    const struct
    {
        const char* name;
        std::string below;    // the name below the target
        std::uint64_t size;   // announced
        std::string data;     // one package, when the file is opened
        std::string refusal;  // what the server answers
        std::uint32_t error;  // its system error
        std::string logged;   // what the refusal's log line shows
        bool asks;            // the refusal waits for the partner's decision
    } cases[] = {
        {"a folder link on the way", "dirlink/planted.txt", 3, "", "253:12", ELOOP,
         "dirlink/planted.txt", false},
        // Asked about as a file that cannot be opened; the partner skips.
        {"a link to an existing file", "link.txt", 3, "", "253:11", ELOOP, "link.txt", true},
        {"a dangling link", "dangling.txt", 3, "", "253:11", ELOOP, "dangling.txt", true},
        {"a NUL in the name", std::string("plain\0.exe", 10), 3, "", "253:12", EACCES,
         "plain\\x00.exe", false},
        {"a line break in the name", "line\nbreak.txt", 3, "", "253:12", EACCES, "line\\nbreak.txt",
         false},
        {"a size no disk holds", "huge.bin", kHuge, "", "253:11", ENOSPC,
         "huge.bin of 18446744073709551615 bytes", true},
        {"a file announced empty", "empty.bin", 0, "abcd", "253:11", EFBIG, "empty.bin", false},
        {"a file announced with 3 bytes", "three.bin", 3, std::string(100000, 'x'), "253:11", EFBIG,
         "three.bin", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::wstring path = Wide(target + "/") + std::wstring(c.below.begin(), c.below.end());
        partner.Send(205,
                     [&](BCommand& command)
                     {
                         command.AddParamUInt(18, 1);
                         command.AddParam(11, path);
                         AddU64(command, 15, c.size);
                         AddU64(command, 32, 0);
                     });
        if (!c.data.empty())
        {
            ASSERT_EQ(partner.Next().GetCommandType(), 205);
            partner.Send(206,
                         [&](BCommand& command)
                         {
                             command.AddParamUInt(18, 1);
                             command.AddParam(13, c.data.data(),
                                              static_cast<std::int32_t>(c.data.size()));
                         });
        }
        const BCommand refusal = partner.Next();
        EXPECT_EQ(Types({refusal}), std::vector<std::string>{c.refusal});
        EXPECT_EQ(U32(refusal, 5), c.error);
        // A link's target is not described to the partner.
        EXPECT_EQ(U64(refusal, 15), 0u);
        if (c.asks)
        {
            client.Answer(5);
        }
        EXPECT_TRUE(log.WaitForLine(c.logged));
        EXPECT_EQ(log.CountContaining(c.logged), 1u) << log.Text();
    }
    EXPECT_TRUE(partner.Drain().empty());
    EXPECT_EQ(ReadFile(outside + "/victim.txt"), "victim");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(target))
    {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"dirlink", "link.txt", "dangling.txt", "empty.bin",
                                            "three.bin"}));
    EXPECT_TRUE(fs::is_symlink(target + "/link.txt"));
    EXPECT_EQ(fs::file_size(target + "/empty.bin"), 0u);
    EXPECT_EQ(fs::file_size(target + "/three.bin"), 0u);
}

TEST(CFileTransferThreadServerTest, TheUploadQuestionTakesOnlyADecisionAndAnAbortEndsIt)
{
    kltest::TempDir dir;
    const std::string target = dir.File("in");
    fs::create_directories(target);
    WriteFile(target + "/e", "old");
    ScriptedClassicPartner partner(0);
    partner.OpenSession();
    Uploader client{partner, target};
    client.Begin({"e"});
    client.Announce(target + "/e", 3, 0);
    EXPECT_EQ(Types({partner.Next()}), std::vector<std::string>{"253:4"});
    // A listing while the question waits stays for the loop.
    partner.Send(201, [&](BCommand& command) { command.AddParam(2, Wide(dir.Path())); });
    client.Answer(5);
    EXPECT_EQ(Types(partner.Drain()), std::vector<std::string>{"201"});

    client.Begin({"e"});
    client.Announce(target + "/e", 3, 0);
    EXPECT_EQ(Types({partner.Next()}), std::vector<std::string>{"253:4"});
    partner.Send(254, [](BCommand& command) { AddByte(command, 17, 1); });
    EXPECT_TRUE(partner.Drain().empty());
    EXPECT_EQ(ReadFile(target + "/e"), "old");
    // The thread is back in its normal set and takes a request.
    partner.Send(201, [&](BCommand& command) { command.AddParam(2, Wide(dir.Path())); });
    EXPECT_EQ(partner.Next().GetCommandType(), 201);
}

TEST(CFileTransferThreadServerTest, WithTwoPartnersEveryLineNamesItsPartner)
{
    ScriptedClassicPartner partner(0);
    const klhelper::ParticipantIdentifier second(0x0A000005, 4);
    partner.manager->GetOrCreateParticipantOptions(second);
    partner.OpenSession();
    partner.Send(
        200, [](BCommand& command) { command.AddParam(2, std::wstring()); }, &second);
    EXPECT_EQ(partner.Next().GetCommandType(), 200);
    partner.Send(201, [](BCommand& command) { command.AddParam(2, std::wstring()); });
    EXPECT_EQ(partner.Next().GetCommandType(), 201);
    const auto lines = partner.log->Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(" ["), std::string::npos) << lines.back();
    EXPECT_EQ(lines.back().back(), ']');
}

// A partner that opened the session by its local name (its ID with this
// side's session number) before it joined the session's meeting goes on
// under its own identifier, or the other way round: the same server thread
// serves it. Another machine is not served by it.
TEST(CFileTransferThreadServerTest, ThePartnerIsServedUnderItsLocalNameAndItsOwnIdentifier)
{
    constexpr std::uint32_t kOwnSession = 77;
    const auto root = [](klhelper::BCommand& command) { command.AddParam(2, std::wstring()); };
    for (const bool openedByLocalName : {true, false})
    {
        SCOPED_TRACE(openedByLocalName ? "opened by the local name" : "opened by its identifier");
        ScriptedClassicPartner partner(0);
        partner.connectParam->sessionID = kOwnSession;
        const klhelper::ParticipantIdentifier localName(partner.partner.GetHigh(), kOwnSession);
        const klhelper::ParticipantIdentifier otherMachine(partner.partner.GetHigh() + 1,
                                                           kOwnSession);
        partner.manager->GetOrCreateParticipantOptions(localName);
        const klhelper::ParticipantIdentifier& opener =
            openedByLocalName ? localName : partner.partner;
        const klhelper::ParticipantIdentifier& later =
            openedByLocalName ? partner.partner : localName;
        partner.Send(200, root, &opener);
        ASSERT_EQ(partner.Next().GetCommandType(), 200);
        partner.Send(201, root, &later);
        EXPECT_EQ(partner.Next().GetCommandType(), 201);
        partner.Send(201, root, &otherMachine);
        EXPECT_NE(partner.Next(std::chrono::milliseconds(300)).GetCommandType(), 201);
    }
}

TEST(CFileTransferThreadServerTest, ASparseFileOfFiveGibibytesResumesNearItsEndByteIdentical)
{
    kltest::TempDir source;
    kltest::TempDir target;
    const std::uint64_t size = 5ull << 30;
    const std::string original = source.File("sparse");
    const std::string copy = target.File("sparse");
    ASSERT_EQ(RunShell("truncate -s 5G '" + original + "' && echo ok"), "ok\n");
    {
        std::fstream file(original, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(size - 100));
        file << Pattern(100);
    }
    // The client holds all but the last 50 bytes.
    const std::uint64_t held = size - 50;
    ASSERT_EQ(RunShell("cp --sparse=always '" + original + "' '" + copy + "' && truncate -s " +
                       std::to_string(held) + " '" + copy + "' && echo ok"),
              "ok\n");
    const std::uint32_t heldCrc = PythonCrc32(copy);

    ScriptedClassicPartner partner(0);
    partner.OpenSession();
    partner.Send(202,
                 [&](BCommand& command)
                 {
                     command.AddParam(2, Wide(source.Path()));
                     command.AddParam(4, PathList({"sparse"}));
                 });
    std::vector<BCommand> flow;
    for (;;)
    {
        const BCommand command = partner.Next(std::chrono::seconds(120));
        ASSERT_NE(command.GetCommandType(), 0) << "the download stalled";
        if (command.GetCommandType() == 207)
        {
            continue;
        }
        flow.push_back(command);
        if (command.GetCommandType() == 205)
        {
            EXPECT_EQ(U64(command, 15), size);
            EXPECT_EQ(U32(command, 29), PythonCrc32(original));
            partner.Send(205,
                         [&](BCommand& answer)
                         {
                             AddU64(answer, 16, held);
                             answer.AddParamUInt(20, 3);
                             answer.AddParamUInt(29, heldCrc);
                         });
        }
        if (command.GetCommandType() == 206)
        {
            EXPECT_EQ(command.GetParamUChar(30).second, 0);
            const auto data = command.GetParam(13);
            std::ofstream(copy, std::ios::binary | std::ios::app)
                .write(reinterpret_cast<const char*>(data.Data()), data.Length());
            partner.Send(206, [&](BCommand& ack) { AddU64(ack, 18, 1); });
        }
        if (command.GetCommandType() == 210)
        {
            break;
        }
    }
    EXPECT_EQ(Types(flow), (std::vector<std::string>{"204", "205", "206", "210"}));
    EXPECT_EQ(flow[2].GetParam(13).Length(), 50u);
    // Byte-identical without reading five gibibytes twice more: the same
    // size, the same tail and the same CRC over the whole.
    EXPECT_EQ(fs::file_size(copy), size);
    std::ifstream tail(copy, std::ios::binary);
    tail.seekg(static_cast<std::streamoff>(size - 100));
    std::string last(100, '\0');
    tail.read(last.data(), 100);
    EXPECT_EQ(last, Pattern(100));
    EXPECT_EQ(PythonCrc32(copy), PythonCrc32(original));
}

}  // namespace
}  // namespace kldatatransceiver
