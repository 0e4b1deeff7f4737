#include "gui/server/remotesupport/sendfile/RSFileIDList.h"

#include "core/bytes/ByteArrayTuple.h"
#include "core/bytes/ValueSerialization.h"
#include "core/errors/CException.h"
#include "core/master/RSCmdType.h"

namespace klremotesupport
{
namespace
{

constexpr std::uint8_t kRemoteSupportClass = 12;
constexpr std::uint8_t kParamSucceeded = 1;
constexpr std::uint8_t kParamSkipped = 2;
constexpr std::uint8_t kParamAborted = 3;

void AddIDList(klhelper::BCommand& command, std::uint8_t number,
               const std::vector<std::uint32_t>& ids)
{
    command.SetParamVector(number, ids,
                           [](std::uint32_t id)
                           {
                               klhelper::ByteArrayTuple bytes =
                                   klhelper::ByteArrayTuple::Allocate(4);
                               klhelper::WriteLE32(bytes.Data(), id);
                               return bytes;
                           });
}

std::vector<std::uint32_t> ReadIDList(const klhelper::BCommand& command, std::uint8_t number)
{
    return command
        .GetParamVector(number,
                        [](const klhelper::ByteArrayTuple& element)
                        {
                            if (element.length != 4)
                            {
                                throw klhelper::CException(
                                    "ReadSendFileStatisticsUpdate(): buffer size does not fit");
                            }
                            return klhelper::ReadLE32(element.Data());
                        })
        .second;
}

}  // namespace

klhelper::BCommand BuildSendFileStatisticsUpdate(const SendFileStatistics& statistics)
{
    klhelper::BCommand command(klhelper::RSCmdSendFileStatisticsUpdate, kRemoteSupportClass,
                               nullptr);
    AddIDList(command, kParamSucceeded, statistics.succeeded);
    AddIDList(command, kParamSkipped, statistics.skipped);
    AddIDList(command, kParamAborted, statistics.aborted);
    return command;
}

klhelper::BCommand BuildSendFileAllFilesReceived()
{
    return klhelper::BCommand(klhelper::RSCmdSendFileAllFilesReceived, kRemoteSupportClass,
                              nullptr);
}

std::optional<SendFileStatistics> ReadSendFileStatisticsUpdate(const klhelper::BCommand& command)
{
    try
    {
        SendFileStatistics statistics;
        statistics.succeeded = ReadIDList(command, kParamSucceeded);
        statistics.skipped = ReadIDList(command, kParamSkipped);
        statistics.aborted = ReadIDList(command, kParamAborted);
        return statistics;
    }
    catch (const klhelper::CException&)
    {
        return std::nullopt;
    }
}

}  // namespace klremotesupport
