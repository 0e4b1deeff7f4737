// A participant's cloud-file list (session command 88 with its commands 89):
// the input is the serialised command. Whatever parses must give one record
// per list element, and a list built from the parsed records must parse to
// the same names, sizes and addresses.
#include <cstdint>
#include <memory>

#include "core/wire/BCommand.h"
#include "datatransfer/cloudstorage/CloudStorageFileInfo.h"
#include "datatransfer/cloudstorage/CloudStorageFileInfoTransceiver.h"
#include "fuzz/FuzzSupport.h"

namespace
{
using kldatatransceiver::CloudStorage::CloudStorageFileInfo;
using kldatatransceiver::CloudStorage::CloudStorageFileInfoList;
using kldatatransceiver::CloudStorage::CloudStorageFileInfoTransceiver;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klhelper::BCommand command;
    if (command.Parse(data, static_cast<std::int32_t>(size)) <= 0)
    {
        return 0;
    }
    const klhelper::ParticipantIdentifier sender(5, 6);
    const auto parsed = CloudStorageFileInfoTransceiver::ParseFileInfoListCommand(command, sender);
    klfuzz::Require(parsed.size() == command.GetParamVectorOfByteArray(1).second.size());

    CloudStorageFileInfoList files;
    for (const auto& info : parsed)
    {
        files.push_back(std::make_shared<CloudStorageFileInfo>(info.fileName, info.size,
                                                               info.downloadUrl, sender));
    }
    const auto again = CloudStorageFileInfoTransceiver::ParseFileInfoListCommand(
        CloudStorageFileInfoTransceiver::BuildFileInfoListCommand(files), sender);
    klfuzz::Require(again.size() == parsed.size());
    for (std::size_t i = 0; i < parsed.size(); ++i)
    {
        klfuzz::Require(again[i].size == parsed[i].size);
        klfuzz::Require(again[i].downloadUrl == parsed[i].downloadUrl);
        klfuzz::Require(again[i].fileName == parsed[i].fileName);
    }
    return 0;
}
