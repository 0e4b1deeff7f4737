#pragma once

#include <memory>

#include "datatransfer/filetransfer/CAsyncTreeList.h"
#include "datatransfer/transceiver/LegacyFileInfoGroup.h"
#include "datatransfer/transceiver/streams/DataTransceiverInstanceKLStreams.h"
#include "datatransfer/transceiver/transmission/Transmitter.h"

namespace kldatatransceiver
{

// One own group being sent: the job that gathers it, the gathered entries
// (the cursor marks the file being sent) and the transmitter. The job is
// declared last so that it ends first.
struct DataTransceiverInstanceKLStreams::OutgoingTransmission
{
    std::shared_ptr<LegacyFileInfoGroup> group;
    std::shared_ptr<Transmitter> transmitter;
    std::unique_ptr<CAsyncTreeList> gathering;
};

}  // namespace kldatatransceiver
