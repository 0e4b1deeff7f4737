/*
 * Checks that the dispatcher maps each file event type from 1 to 21 to its own handler and answers
 * 0 outside that range. NumberedHandlers overrides the handlers with distinct return values, so
 * the returned number tells which one ran.
 */
#include "datatransfer/filesharing/LegacyFileShareEventDispatcher.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/LogFileCapture.h"

namespace kldatatransceiver
{
namespace
{
// Each handler answers its place in the declaration (1 to 21) plus 100.
class NumberedHandlers : public LegacyFileShareEventDispatcher
{
public:
// Adding 100 gives answers from 101 to 121, which cannot be confused with the 0 of an unhandled
// type or with the type number itself.
#define KL_HANDLER(name, place)                          \
    unsigned name(const LegacyFileEventObject&) override \
    {                                                    \
        return 100 + (place);                            \
    }
    KL_HANDLER(OnUnraisedType1, 1)
    KL_HANDLER(OnRemoteFileListArrived, 2)
    KL_HANDLER(OnLocalFileListChanged, 3)
    KL_HANDLER(OnTransferStarted, 4)
    KL_HANDLER(OnTransferProgress, 5)
    KL_HANDLER(OnTransferFinished, 6)
    KL_HANDLER(OnReceptionAborted, 7)
    KL_HANDLER(OnFilesRequested, 8)
    KL_HANDLER(OnFileAccessEnded, 9)
    KL_HANDLER(OnCachedStreamReset, 10)
    KL_HANDLER(OnFileNotSent, 11)
    KL_HANDLER(OnFileNotAvailable, 12)
    KL_HANDLER(OnUnraisedType6, 13)
    KL_HANDLER(OnLastBlockSent, 14)
    KL_HANDLER(OnUnraisedType8, 15)
    KL_HANDLER(OnType10, 16)
    KL_HANDLER(OnReceivedFileNotWritten, 17)
    KL_HANDLER(OnFolderChosen, 18)
    KL_HANDLER(OnFileTooLarge, 19)
    KL_HANDLER(OnAccessDenied, 20)
    KL_HANDLER(OnChosenFileNotAvailable, 21)
#undef KL_HANDLER
};

TEST(LegacyFileShareEventDispatcherTest, EachTypeReachesItsHandlerInTheDeclaredOrder)
{
    // The handler's place for the types 1 to 21.
    const unsigned placeByType[] = {1, 2, 3,  4,  5,  13, 14, 15, 6,  16, 7,
                                    8, 9, 17, 18, 19, 10, 11, 20, 21, 12};
    NumberedHandlers handlers;
    // Type 6 reads placeByType[5], which is 13, so 113 from OnUnraisedType6 is expected. Each
    // place occurs once in the table, so two swapped handlers would fail.
    for (unsigned type = 1; type <= 21; ++type)
    {
        SCOPED_TRACE(type);
        EXPECT_EQ(
            FileShareEventDispatcher::GuiUpdaterCallBack(handlers, LegacyFileEventObject(type)),
            100 + placeByType[type - 1]);
    }
}

TEST(LegacyFileShareEventDispatcherTest, TypesOutsideTheTableAnswerZeroAndOnlyUnknownOnesAreLogged)
{
    const kltest::LogFileCapture log;
    NumberedHandlers handlers;
    // Type 0 is ignored silently, while 22, the first number past the table, gives the same answer
    // but is logged once.
    EXPECT_EQ(FileShareEventDispatcher::GuiUpdaterCallBack(handlers, LegacyFileEventObject(0)), 0u);
    EXPECT_EQ(log.CountContaining("unknown file event object type"), 0u);
    EXPECT_EQ(FileShareEventDispatcher::GuiUpdaterCallBack(handlers, LegacyFileEventObject(22)),
              0u);
    EXPECT_EQ(log.CountContaining("FileShareEventDispatcher::GuiUpdaterCallBack: unknown file "
                                  "event object type: 22"),
              1u);
}

}  // namespace
}  // namespace kldatatransceiver
