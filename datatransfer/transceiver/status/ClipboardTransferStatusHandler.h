#pragma once

#include "datatransfer/transceiver/status/DataTransceiverStatusHandler.h"

namespace kldatatransceiver
{

// The status handler of the clipboard's transfers (kind 4). Driver 1 shows
// the statuses whose flag is false, driver 2 every status, driver 3 those
// whose flag is true.
class ClipboardTransferStatusHandler : public DataTransceiverStatusHandler
{
public:
    static constexpr std::uint32_t kKind = 4;

    explicit ClipboardTransferStatusHandler(const std::shared_ptr<Drivers>& drivers,
                                            Clock clock = Clock())
        : DataTransceiverStatusHandler(kKind, drivers, std::move(clock))
    {
    }

    std::wstring GetProgressFormat() const override;
    std::wstring GetCancelText() const override;
    std::uint32_t DecideDriver(const std::shared_ptr<DataTransceiverStatus>& status,
                               std::uint32_t driver) const override;
};

}  // namespace kldatatransceiver
