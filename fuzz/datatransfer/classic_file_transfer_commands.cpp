// Classic file-transfer commands of a partner parsed from the input and read
// in every form its type has on either side and in either direction of a
// transfer; what a form read must write and read back to the same fields.
#include <cstdint>

#include "core/wire/BCommand.h"
#include "datatransfer/filetransfer/ClassicFileTransferCommands.h"
#include "fuzz/FuzzSupport.h"

namespace
{
using namespace kldatatransceiver::classic;

void ReadInEveryForm(const klhelper::BCommand& command)
{
    for (const Side from : {Side::Client, Side::Server})
    {
        for (const Side fileSender : {Side::Client, Side::Server})
        {
            const CommandForm* form = FindForm(command.GetCommandType(), from, fileSender);
            if (form == nullptr)
            {
                continue;
            }
            const ClassicFields fields = ReadFields(command, *form);
            (void)DecodePathList(fields.Text(kParamPathList));
            klhelper::BCommand again(command.GetCommandType());
            WriteFields(again, *form, fields);
            const ClassicFields back = ReadFields(again, *form);
            for (const auto& parameter : form->parameters)
            {
                klfuzz::Require(back.Number(parameter.number) == fields.Number(parameter.number));
                klfuzz::Require(back.Text(parameter.number) == fields.Text(parameter.number));
                klfuzz::Require(back.bytes.count(parameter.number) ==
                                fields.bytes.count(parameter.number));
            }
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::ForEachCommandRecord(data, size, 4, ReadInEveryForm);
    return 0;
}
