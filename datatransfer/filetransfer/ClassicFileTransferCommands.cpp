#include "datatransfer/filetransfer/ClassicFileTransferCommands.h"

#include "core/wire/BCommand.h"

namespace kldatatransceiver
{
namespace classic
{
namespace
{
constexpr std::uint8_t kClassicCommandClass = 4;
constexpr std::size_t kFindRecordSize = 592;
const wchar_t kSeparator[] = L"\x01\x01";
const wchar_t kTerminator[] = L"CW\x03\x01\x02\x03";

// The parameters of the dialogue and their widths.
const std::map<std::uint8_t, Width>& ParameterTable()
{
    static const std::map<std::uint8_t, Width> table = {
        {0, Width::U32},    {1, Width::U32},   {2, Width::Text},  {3, Width::Bytes},
        {4, Width::Text},   {5, Width::U32},   {6, Width::Text},  {7, Width::U32},
        {8, Width::U32},    {9, Width::U64},   {10, Width::Byte}, {11, Width::Text},
        {13, Width::Bytes}, {15, Width::U64},  {16, Width::U64},  {17, Width::Byte},
        {18, Width::U32},   {20, Width::U32},  {21, Width::U32},  {22, Width::FindRecord},
        {25, Width::Text},  {26, Width::U32},  {27, Width::Text}, {28, Width::Text},
        {29, Width::U32},   {30, Width::Byte}, {31, Width::Byte}, {32, Width::U64},
    };
    return table;
}

ParameterForm P(std::uint8_t number)
{
    return ParameterForm{number, ParameterTable().at(number)};
}

ParameterForm P(std::uint8_t number, Width width)
{
    return ParameterForm{number, width};
}
}  // namespace

const wchar_t* const kAllowedOperations = L"download,upload,newfolder,newfile,delete,seek";

const std::vector<CommandForm>& CommandForms()
{
    static const std::vector<CommandForm> forms = {
        {200, Side::Client, "KLCmdFT_RequestSession", {P(2), P(21)}},
        {200, Side::Server, "KLCmdFT_Reply_Session", {P(6), P(21)}},
        {201, Side::Client, "KLCmdFT_RequestGetDir", {P(2)}},
        // Parameter 11 of a listing holds the item types, u32 each.
        {201, Side::Server, "KLCmdFT_Reply_GetDir", {P(2), P(3), P(8), P(11, Width::Bytes)}},
        {202, Side::Client, "KLCmdFT_RequestDownload", {P(2), P(4)}},
        {202, Side::Server, "KLCmdFT_RequestDownload (go-ahead)", {}},
        {203, Side::Client, "KLCmdFT_RequestUpload", {P(4), P(25)}},
        {204, Side::FileSender, "KLCmdFT_ReplyBeginFileTransfer", {}},
        {205, Side::FileSender, "KLCmdFT_ReplyNewFile", {P(18), P(11), P(15), P(32), P(29), P(22)}},
        {205, Side::Client, "KLCmdFT_ReplyNewFile (download answer)", {P(16), P(20), P(29)}},
        {205, Side::Server, "KLCmdFT_ReplyNewFile (upload answer)", {P(16)}},
        {206, Side::FileSender, "KLCmdFT_ReceivedFilePackage", {P(18), P(30), P(13)}},
        // The acknowledgement carries the file number as 8 bytes.
        {206,
         Side::FileReceiver,
         "KLCmdFT_ReceivedFilePackage (acknowledgement)",
         {P(18, Width::U64)}},
        {207, Side::Server, "KLCmdFT_SizeCount", {P(10), P(8), P(9)}},
        {208, Side::FileSender, "KLCmdFT_ReplyNewDirectory", {P(2), P(25)}},
        {210, Side::FileSender, "KLCmdFT_ReplyEndFileTransfer", {}},
        {211, Side::Client, "KLCmdFT_NewFolder", {P(25)}},
        {211, Side::Server, "KLCmdFT_NewFolder (reply)", {P(25)}},
        {212, Side::Client, "KLCmdFT_Rename", {P(2), P(27), P(28)}},
        {212, Side::Server, "KLCmdFT_Rename (reply)", {P(2), P(27), P(28), P(31)}},
        {213, Side::Client, "KLCmdFT_RequestDelete", {P(2), P(4)}},
        {213, Side::Server, "KLCmdFT_ReplyDeleteStatus", {P(7), P(11), P(5), P(31)}},
        {233, Side::Client, "KLCmdFT_Cancel", {}},
        {253,
         Side::Either,
         "KLCmdFT_ReplyError",
         {P(0), P(5), P(7), P(11), P(15), P(18), P(20), P(22), P(25), P(29)}},
        {254, Side::Client, "KLCmdFT_Abort", {P(17)}},
        {255, Side::Either, "KLCmdFT_EndSession", {P(7)}},
    };
    return forms;
}

std::optional<Width> ParameterWidth(std::uint8_t number)
{
    const auto found = ParameterTable().find(number);
    return found == ParameterTable().end() ? std::nullopt : std::optional<Width>(found->second);
}

void AddEnvelope(klhelper::BCommand& command, const std::optional<std::uint32_t>& fileStream,
                 std::uint32_t sequence)
{
    command.AddParam(klhelper::BCommand::kParamCommandClass, &kClassicCommandClass, 1);
    command.AddParamUInt(1, kProtocolValue);
    if (fileStream)
    {
        command.AddParamUInt(246, *fileStream);
    }
    else
    {
        command.AddParamUInt(245, kLegacyRoutingValue);
    }
    command.AddParamUInt(26, sequence);
}

std::wstring EncodePathList(const std::vector<PathListEntry>& entries)
{
    std::wstring text;
    for (const auto& entry : entries)
    {
        text += entry.path;
        if (entry.isFolder)
        {
            text += L'/';
        }
        text += kSeparator;
    }
    return text + kTerminator;
}

std::vector<std::wstring> DecodePathList(const std::wstring& text)
{
    std::vector<std::wstring> entries;
    const auto terminator = text.rfind(kTerminator);
    if (terminator == std::wstring::npos)
    {
        return entries;
    }
    const std::wstring rest = text.substr(0, terminator);
    std::size_t start = 0;
    while (start < rest.size())
    {
        const auto separator = rest.find(kSeparator, start);
        if (separator == std::wstring::npos)
        {
            entries.push_back(rest.substr(start));
            break;
        }
        entries.push_back(rest.substr(start, separator - start));
        start = separator + 2;
    }
    return entries;
}

std::uint64_t ClassicFields::Number(std::uint8_t number) const
{
    const auto found = numbers.find(number);
    return found == numbers.end() ? 0 : found->second;
}

std::wstring ClassicFields::Text(std::uint8_t number) const
{
    const auto found = texts.find(number);
    return found == texts.end() ? std::wstring() : found->second;
}

namespace
{
void ReadOne(const klhelper::BCommand& command, const ParameterForm& parameter,
             ClassicFields& fields)
{
    const std::uint8_t number = parameter.number;
    switch (parameter.width)
    {
        case Width::Byte:
            if (const auto [length, value] = command.GetParamUChar(number); length != 0)
            {
                fields.numbers[number] = value;
            }
            break;
        case Width::U32:
            if (const auto [length, value] = command.GetParamUInt(number); length != 0)
            {
                fields.numbers[number] = value;
            }
            break;
        case Width::U64:
            if (const auto [length, value] = command.GetParamUINT64(number); length != 0)
            {
                fields.numbers[number] = value;
            }
            break;
        case Width::Text:
            if (command.HasParam(number))
            {
                fields.texts[number] = command.GetParamString(number).second;
            }
            break;
        case Width::Bytes:
            if (command.HasParam(number))
            {
                fields.bytes[number] = command.GetParam(number);
            }
            break;
        case Width::FindRecord:
            if (const auto record = command.GetParam(number); record.Length() == kFindRecordSize)
            {
                fields.bytes[number] = record;
            }
            break;
    }
}
}  // namespace

ClassicFields ReadFields(const klhelper::BCommand& command, const CommandForm& form)
{
    ClassicFields fields;
    for (const std::uint8_t number : {1, 26, 245, 246})
    {
        ReadOne(command, ParameterForm{static_cast<std::uint8_t>(number), Width::U32}, fields);
    }
    for (const auto& parameter : form.parameters)
    {
        ReadOne(command, parameter, fields);
    }
    return fields;
}

const CommandForm* FindForm(std::uint8_t type, Side from, Side fileSender)
{
    const Side fileReceiver = fileSender == Side::Server ? Side::Client : Side::Server;
    for (const auto& form : CommandForms())
    {
        const Side formSide = form.from == Side::FileSender     ? fileSender
                              : form.from == Side::FileReceiver ? fileReceiver
                                                                : form.from;
        if (form.type == type && (formSide == from || formSide == Side::Either))
        {
            return &form;
        }
    }
    return nullptr;
}

void WriteFields(klhelper::BCommand& command, const CommandForm& form, const ClassicFields& fields)
{
    for (const auto& parameter : form.parameters)
    {
        const std::uint8_t number = parameter.number;
        const auto numberValue = fields.numbers.find(number);
        const auto text = fields.texts.find(number);
        const auto bytes = fields.bytes.find(number);
        switch (parameter.width)
        {
            case Width::Byte:
                if (numberValue != fields.numbers.end())
                {
                    const auto value = static_cast<std::uint8_t>(numberValue->second);
                    command.AddParam(number, &value, 1);
                }
                break;
            case Width::U32:
                if (numberValue != fields.numbers.end())
                {
                    command.AddParamUInt(number, static_cast<std::uint32_t>(numberValue->second));
                }
                break;
            case Width::U64:
                if (numberValue != fields.numbers.end())
                {
                    command.AddParam(number, klhelper::SerializeInteger64(
                                                 static_cast<std::int64_t>(numberValue->second)));
                }
                break;
            case Width::Text:
                if (text != fields.texts.end())
                {
                    command.AddParam(number, text->second);
                }
                break;
            case Width::Bytes:
            case Width::FindRecord:
                if (bytes != fields.bytes.end())
                {
                    command.AddParam(number, bytes->second);
                }
                break;
        }
    }
}

}  // namespace classic
}  // namespace kldatatransceiver
