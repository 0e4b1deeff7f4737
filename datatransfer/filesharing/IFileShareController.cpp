/*
 * Counts a session's files across controllers that need not know each other: each connects a slot
 * to one process-wide signal, and raising it with a session id adds up the answers.
 */
#include "datatransfer/filesharing/IFileShareController.h"

#include <boost/signals2/signal.hpp>

namespace kldatatransceiver
{
namespace FileSharing
{
namespace
{
// Dereferencing the iterator calls the slot. Answers of 3 and 4 give 7; a slot must answer 0 for a
// session not its own, or it would inflate the sum.
struct SumOfAnswers
{
    using result_type = int;
    template <typename Iterator>
    int operator()(Iterator first, Iterator last) const
    {
        int sum = 0;
        for (; first != last; ++first)
        {
            sum += *first;
        }
        return sum;
    }
};

using FileCountSignal = boost::signals2::signal<int(int), SumOfAnswers>;

// Made on first use and kept to the process's end: controllers may still
// disconnect during static destruction.
FileCountSignal& FileCount()
{
    static FileCountSignal* const signal = new FileCountSignal;
    return *signal;
}
}  // namespace

int IFileShareController::GetMaxFileCount() const
{
    return kMaxFileCount;
}

int IFileShareController::GetSharedFileCount(int sessionId) const
{
    return SumFileCount(sessionId);
}

int IFileShareController::SumFileCount(int sessionId)
{
    return FileCount()(sessionId);
}

boost::signals2::scoped_connection IFileShareController::ConnectFileCount(const FileCountSlot& slot)
{
    // The caller must keep the result: dropping it disconnects the slot at once.
    return boost::signals2::scoped_connection(FileCount().connect(slot));
}

}  // namespace FileSharing
}  // namespace kldatatransceiver
