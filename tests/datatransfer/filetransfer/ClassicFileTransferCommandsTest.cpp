#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "datatransfer/filetransfer/ClassicFileTransferCommands.h"
#include "tests/support/TestBytes.h"

namespace kldatatransceiver
{
namespace classic
{
namespace
{
using kltest::ToSpacedHex;

std::string Param(const klhelper::BCommand& command, std::uint8_t number)
{
    return ToSpacedHex(command.GetParam(number));
}

// The command table of the dialogue, written from its description: type,
// sender (C client, S server, E either, F sender of the files, R their
// receiver) and the parameters with their widths (b byte, 4 u32, 8 u64,
// t text, x bytes, f find record).
const struct
{
    int type;
    char from;
    const char* parameters;
} kWrittenForms[] = {
    {200, 'C', "2t 21-4"},
    {200, 'S', "6t 21-4"},
    {201, 'C', "2t"},
    {201, 'S', "2t 3x 8-4 11x"},
    {202, 'C', "2t 4t"},
    {202, 'S', ""},
    {203, 'C', "4t 25t"},
    {204, 'F', ""},
    {205, 'F', "18-4 11t 15-8 32-8 29-4 22f"},
    {205, 'C', "16-8 20-4 29-4"},
    {205, 'S', "16-8"},
    {206, 'F', "18-4 30b 13x"},
    {206, 'R', "18-8"},
    {207, 'S', "10b 8-4 9-8"},
    {208, 'F', "2t 25t"},
    {210, 'F', ""},
    {211, 'C', "25t"},
    {211, 'S', "25t"},
    {212, 'C', "2t 27t 28t"},
    {212, 'S', "2t 27t 28t 31b"},
    {213, 'C', "2t 4t"},
    {213, 'S', "7-4 11t 5-4 31b"},
    {233, 'C', ""},
    {253, 'E', "0-4 5-4 7-4 11t 15-8 18-4 20-4 22f 25t 29-4"},
    {254, 'C', "17b"},
    // 33 only on a server's end that the whole session's end brings.
    {255, 'E', "7-4 33b"},
};

std::string Describe(const CommandForm& form)
{
    std::string text;
    for (const auto& parameter : form.parameters)
    {
        if (!text.empty())
        {
            text += ' ';
        }
        text += std::to_string(parameter.number);
        switch (parameter.width)
        {
            case Width::Byte:
                text += "b";
                break;
            case Width::U32:
                text += "-4";
                break;
            case Width::U64:
                text += "-8";
                break;
            case Width::Text:
                text += "t";
                break;
            case Width::Bytes:
                text += "x";
                break;
            case Width::FindRecord:
                text += "f";
                break;
        }
    }
    return text;
}

char SideLetter(Side side)
{
    switch (side)
    {
        case Side::Client:
            return 'C';
        case Side::Server:
            return 'S';
        case Side::Either:
            return 'E';
        case Side::FileSender:
            return 'F';
        case Side::FileReceiver:
            return 'R';
    }
    return '?';
}

TEST(ClassicFileTransferCommandsTest, EveryCommandHasTheParametersAndWidthsOfTheDialogue)
{
    const auto& forms = CommandForms();
    ASSERT_EQ(forms.size(), std::size(kWrittenForms));
    for (std::size_t i = 0; i < forms.size(); ++i)
    {
        SCOPED_TRACE(forms[i].name);
        EXPECT_EQ(forms[i].type, kWrittenForms[i].type);
        EXPECT_EQ(SideLetter(forms[i].from), kWrittenForms[i].from);
        EXPECT_EQ(Describe(forms[i]), kWrittenForms[i].parameters);
    }
    EXPECT_EQ(ParameterWidth(22), Width::FindRecord);
    EXPECT_EQ(ParameterWidth(18), Width::U32);
    EXPECT_FALSE(ParameterWidth(12));
    EXPECT_FALSE(ParameterWidth(14));
}

TEST(ClassicFileTransferCommandsTest, CodesHaveTheirValues)
{
    const std::pair<std::uint32_t, std::uint32_t> codes[] = {
        {kErrorFolderNotCreated, 0},
        {kErrorProtocolValue, 1},
        {kErrorDenied, 2},
        {kErrorListing, 3},
        {kErrorUploadTargetExists, 4},
        {kErrorSourceFolder, 5},
        {KLFTError_NoFiles, 6},
        {kErrorEmptyNewFolder, 7},
        {kErrorEmptyName, 8},
        {kErrorFile, 11},
        {kErrorTargetFolder, 12},
        {kDeniedSession, 1},
        {kDeniedDownload, 2},
        {kDeniedUpload, 3},
        {kDeniedDelete, 4},
        {kDeniedRename, 5},
        {kDeniedNewFolder, 6},
        {kDecisionWrite, 1},
        {kDecisionResume, 3},
        {kDecisionSkip, 5},
        {kDecisionCancelAll, 6},
        {kDecisionStopQuietly, 7},
        {kDeleteBegan, 4},
        {kDeleteEnded, 5},
        {kDeleteFileRemoved, 6},
        {kDeleteFolderRemoved, 7},
        {kDeleteWalkError, 213},
        {kEndByServer, 1},
        {kEndByClient, 2},
        {kMarkerDownload, 256},
        {kMarkerNewFolder, 511},
        {kMarkerRename, 767},
        {kMarkerDelete, 1279},
        {kMarkerUpload, 65280},
        {kChunkSize, 81920},
        {kProtocolValue, 1001},
    };
    for (const auto& [code, value] : codes)
    {
        EXPECT_EQ(code, value);
    }
    EXPECT_STREQ(kAllowedOperations, L"download,upload,newfolder,newfile,delete,seek");
}

TEST(ClassicFileTransferCommandsTest, TheEnvelopeHasAStreamFormAndALegacyForm)
{
    klhelper::BCommand withStream(KLCmdFT_RequestSession);
    AddEnvelope(withStream, 0x01020304u, 2);
    EXPECT_EQ(Param(withStream, 254), "04");
    EXPECT_EQ(Param(withStream, 1), "e9 03 00 00");
    EXPECT_EQ(Param(withStream, 246), "04 03 02 01");
    EXPECT_FALSE(withStream.HasParam(245));
    EXPECT_EQ(Param(withStream, 26), "02 00 00 00");

    klhelper::BCommand legacy(KLCmdFT_RequestSession);
    AddEnvelope(legacy, std::nullopt, 99999999);
    EXPECT_EQ(Param(legacy, 245), "07 00 00 00");
    EXPECT_FALSE(legacy.HasParam(246));
    EXPECT_EQ(Param(legacy, 26), "ff e0 f5 05");
}

TEST(ClassicFileTransferCommandsTest, PathListsCarryFoldersSeparatorsAndTheTerminator)
{
    const std::wstring text =
        EncodePathList({{L"a.txt", false}, {L"dir", true}, {L"\u00e9", false}});
    // Written from the description: entry, "/" for a folder, U+0001 U+0001;
    // then "C" "W" U+0003 U+0001 U+0002 U+0003.
    EXPECT_EQ(text, std::wstring(L"a.txt\x01\x01"
                                 L"dir/\x01\x01"
                                 L"\u00e9\x01\x01"
                                 L"CW\x03\x01\x02\x03"));
    EXPECT_EQ(DecodePathList(text), (std::vector<std::wstring>{L"a.txt", L"dir/", L"\u00e9"}));

    const struct
    {
        const char* name;
        std::wstring text;
        std::vector<std::wstring> entries;
    } cases[] = {
        {"no terminator", L"a\x01\x01", {}},
        {"only the terminator", L"CW\x03\x01\x02\x03", {}},
        {"a piece after the last separator",
         L"a\x01\x01"
         L"b"
         L"CW\x03\x01\x02\x03",
         {L"a", L"b"}},
        {"text after the terminator is cut",
         L"a\x01\x01"
         L"CW\x03\x01\x02\x03junk",
         {L"a"}},
        {"the last terminator counts",
         L"a\x01\x01"
         L"CW\x03\x01\x02\x03"
         L"b\x01\x01"
         L"CW\x03\x01\x02\x03",
         {L"a",
          L"CW\x03\x01\x02\x03"
          L"b"}},
        {"an empty entry",
         L"\x01\x01"
         L"a\x01\x01"
         L"CW\x03\x01\x02\x03",
         {L"", L"a"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodePathList(c.text), c.entries);
    }
}

TEST(ClassicFileTransferCommandsTest, FieldsRoundTripByTheirWidthsAndWrongSizesReadAbsent)
{
    // A download's announcement of a file, written and read back.
    const CommandForm* newFile = FindForm(KLCmdFT_ReplyNewFile, Side::Server, Side::Server);
    ASSERT_NE(newFile, nullptr);
    EXPECT_STREQ(newFile->name, "KLCmdFT_ReplyNewFile");
    ClassicFields fields;
    fields.numbers = {{18, 1}, {15, 0x100000000ull}, {32, 133860000000000000ull}, {29, 0xCBF43926}};
    fields.texts = {{11, L"/home/ann/\U0001F600.txt"}};
    klhelper::BCommand command(KLCmdFT_ReplyNewFile);
    AddEnvelope(command, 5u, 0);
    WriteFields(command, *newFile, fields);
    EXPECT_EQ(Param(command, 15), "00 00 00 00 01 00 00 00");
    EXPECT_EQ(Param(command, 18), "01 00 00 00");

    const auto wire = command.Serialize();
    klhelper::BCommand received;
    received.Deserialize(wire.Data(), static_cast<std::int32_t>(wire.Length()));
    const ClassicFields read = ReadFields(received, *newFile);
    EXPECT_EQ(read.numbers.at(1), kProtocolValue);
    EXPECT_EQ(read.numbers.at(246), 5u);
    EXPECT_EQ(read.Number(18), 1u);
    EXPECT_EQ(read.Number(15), 0x100000000ull);
    EXPECT_EQ(read.Number(32), 133860000000000000ull);
    EXPECT_EQ(read.Number(29), 0xCBF43926u);
    EXPECT_EQ(read.Text(11), L"/home/ann/\U0001F600.txt");

    // The directions tell the forms of 205 and 206 apart.
    EXPECT_STREQ(FindForm(205, Side::Client, Side::Server)->name,
                 "KLCmdFT_ReplyNewFile (download answer)");
    EXPECT_STREQ(FindForm(205, Side::Client, Side::Client)->name, "KLCmdFT_ReplyNewFile");
    EXPECT_STREQ(FindForm(206, Side::Client, Side::Server)->name,
                 "KLCmdFT_ReceivedFilePackage (acknowledgement)");
    EXPECT_STREQ(FindForm(206, Side::Client, Side::Client)->name, "KLCmdFT_ReceivedFilePackage");
    EXPECT_STREQ(FindForm(253, Side::Client)->name, "KLCmdFT_ReplyError");
    EXPECT_EQ(FindForm(207, Side::Client), nullptr);
    EXPECT_EQ(FindForm(233, Side::Server), nullptr);

    // The acknowledgement's file number is 8 bytes: a 4-byte one reads absent,
    // as does a find record of another size than 592 bytes.
    const CommandForm* acknowledgement = FindForm(206, Side::Client, Side::Server);
    klhelper::BCommand wrong(206);
    wrong.AddParamUInt(18, 3);
    wrong.AddParam(22, std::string(591, 'x'));
    EXPECT_EQ(ReadFields(wrong, *acknowledgement).numbers.count(18), 0u);
    EXPECT_EQ(ReadFields(wrong, *FindForm(253, Side::Server)).bytes.count(22), 0u);
    klhelper::BCommand right(206);
    right.AddParam(18, klhelper::SerializeInteger64(3));
    EXPECT_EQ(ReadFields(right, *acknowledgement).Number(18), 3u);
}

}  // namespace
}  // namespace classic
}  // namespace kldatatransceiver
