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
        {kParamErrorKind, Width::U32},
        {kParamProtocol, Width::U32},
        {kParamFolder, Width::Text},
        {kParamListing, Width::Bytes},
        {kParamPathList, Width::Text},
        {kParamSystemError, Width::U32},
        {kParamAllowedOperations, Width::Text},
        {kParamCode, Width::U32},
        {kParamCount, Width::U32},
        {kParamTotalBytes, Width::U64},
        {kParamCountFinal, Width::Byte},
        {kParamPath, Width::Text},
        {kParamChunk, Width::Bytes},
        {kParamFileSize, Width::U64},
        {kParamOffset, Width::U64},
        {kParamAbortWhole, Width::Byte},
        {kParamFileNumber, Width::U32},
        {kParamDecision, Width::U32},
        {kParamPartnerValue, Width::U32},
        {kParamFindRecord, Width::FindRecord},
        {kParamTarget, Width::Text},
        {kParamSequence, Width::U32},
        {kParamOldName, Width::Text},
        {kParamNewName, Width::Text},
        {kParamCrc, Width::U32},
        {kParamRestart, Width::Byte},
        {kParamIsFolder, Width::Byte},
        {kParamFileTime, Width::U64},
        {kParamSessionEnds, Width::Byte},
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
        {200, Side::Client, "KLCmdFT_RequestSession", {P(kParamFolder), P(kParamPartnerValue)}},
        {200,
         Side::Server,
         "KLCmdFT_Reply_Session",
         {P(kParamAllowedOperations), P(kParamPartnerValue)}},
        {201, Side::Client, "KLCmdFT_RequestGetDir", {P(kParamFolder)}},
        // Parameter 11 of a listing holds the item types, u32 each.
        {201,
         Side::Server,
         "KLCmdFT_Reply_GetDir",
         {P(kParamFolder), P(kParamListing), P(kParamCount), P(kParamPath, Width::Bytes)}},
        {202, Side::Client, "KLCmdFT_RequestDownload", {P(kParamFolder), P(kParamPathList)}},
        {202, Side::Server, "KLCmdFT_RequestDownload (go-ahead)", {}},
        {203, Side::Client, "KLCmdFT_RequestUpload", {P(kParamPathList), P(kParamTarget)}},
        {204, Side::FileSender, "KLCmdFT_ReplyBeginFileTransfer", {}},
        {205,
         Side::FileSender,
         "KLCmdFT_ReplyNewFile",
         {P(kParamFileNumber), P(kParamPath), P(kParamFileSize), P(kParamFileTime), P(kParamCrc),
          P(kParamFindRecord)}},
        {205,
         Side::Client,
         "KLCmdFT_ReplyNewFile (download answer)",
         {P(kParamOffset), P(kParamDecision), P(kParamCrc)}},
        {205, Side::Server, "KLCmdFT_ReplyNewFile (upload answer)", {P(kParamOffset)}},
        {206,
         Side::FileSender,
         "KLCmdFT_ReceivedFilePackage",
         {P(kParamFileNumber), P(kParamRestart), P(kParamChunk)}},
        // The acknowledgement carries the file number as 8 bytes.
        {206,
         Side::FileReceiver,
         "KLCmdFT_ReceivedFilePackage (acknowledgement)",
         {P(kParamFileNumber, Width::U64)}},
        {207,
         Side::Server,
         "KLCmdFT_SizeCount",
         {P(kParamCountFinal), P(kParamCount), P(kParamTotalBytes)}},
        {208, Side::FileSender, "KLCmdFT_ReplyNewDirectory", {P(kParamFolder), P(kParamTarget)}},
        {210, Side::FileSender, "KLCmdFT_ReplyEndFileTransfer", {}},
        {211, Side::Client, "KLCmdFT_NewFolder", {P(kParamTarget)}},
        {211, Side::Server, "KLCmdFT_NewFolder (reply)", {P(kParamTarget)}},
        {212,
         Side::Client,
         "KLCmdFT_Rename",
         {P(kParamFolder), P(kParamOldName), P(kParamNewName)}},
        {212,
         Side::Server,
         "KLCmdFT_Rename (reply)",
         {P(kParamFolder), P(kParamOldName), P(kParamNewName), P(kParamIsFolder)}},
        {213, Side::Client, "KLCmdFT_RequestDelete", {P(kParamFolder), P(kParamPathList)}},
        {213,
         Side::Server,
         "KLCmdFT_ReplyDeleteStatus",
         {P(kParamCode), P(kParamPath), P(kParamSystemError), P(kParamIsFolder)}},
        {233, Side::Client, "KLCmdFT_Cancel", {}},
        {253,
         Side::Either,
         "KLCmdFT_ReplyError",
         {P(kParamErrorKind), P(kParamSystemError), P(kParamCode), P(kParamPath), P(kParamFileSize),
          P(kParamFileNumber), P(kParamDecision), P(kParamFindRecord), P(kParamTarget),
          P(kParamCrc)}},
        {254, Side::Client, "KLCmdFT_Abort", {P(kParamAbortWhole)}},
        // An older server sends its 255 without kParamSessionEnds.
        {255, Side::Either, "KLCmdFT_EndSession", {P(kParamCode), P(kParamSessionEnds)}},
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
    command.AddParamUInt(kParamProtocol, kProtocolValue);
    if (fileStream)
    {
        command.AddParamUInt(klhelper::BCommand::kParamStreamType, *fileStream);
    }
    else
    {
        command.AddParamUInt(klhelper::BCommand::kParamRouting, kLegacyRoutingValue);
    }
    command.AddParamUInt(kParamSequence, sequence);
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
    for (const std::uint8_t number :
         {std::uint8_t{kParamProtocol}, std::uint8_t{kParamSequence},
          klhelper::BCommand::kParamRouting, klhelper::BCommand::kParamStreamType})
    {
        ReadOne(command, ParameterForm{number, Width::U32}, fields);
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
