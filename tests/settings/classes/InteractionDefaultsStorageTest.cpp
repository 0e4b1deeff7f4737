#include "settings/classes/InteractionDefaultsStorage.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <boost/function/function_base.hpp>

#include "tests/settings/PropertyValuePrinter.h"

namespace klshared
{
namespace
{
using Written = std::vector<std::pair<std::wstring, klhelper::PropertyValue>>;

Written WriteAll(const InteractionDefaultsStorage& storage)
{
    Written written;
    storage.WriteType([&](const std::wstring& key, int value)
                      { written.emplace_back(key, value); });
    storage.WriteItems([&](const std::wstring& key, const klhelper::PropertyValue& value)
                       { written.emplace_back(key, value); });
    return written;
}

Written Expected(int type, const std::vector<int>& items)
{
    const wchar_t* const keys[] = {
        L"InteractionDefaults\\Meeting_ID_Custom_ChatAccess",
        L"InteractionDefaults\\Meeting_ID_Custom_VideoAccess",
        L"InteractionDefaults\\Meeting_ID_Custom_AudioAccess",
        L"InteractionDefaults\\Meeting_ID_Custom_WhiteboardAccess",
        L"InteractionDefaults\\Meeting_ID_Custom_MarkerAccess",
        L"InteractionDefaults\\Meeting_ID_Custom_SeeAllParticipantsAccess",
        L"InteractionDefaults\\Meeting_ID_Custom_ShareFilesAccess"};
    Written written = {{L"InteractionDefaults\\Meeting_ID_InteractionDefaultsType", type}};
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        written.emplace_back(keys[i], items[i]);
    }
    return written;
}

TEST(InteractionDefaultsStorageTest, ModesWriteTheirTypeAndRightsInKeyOrder)
{
    EXPECT_EQ(WriteAll(InteractionDefaultsStorage(0)), Expected(0, {2, 0, 0, 0, 0, 0, 2}));
    EXPECT_EQ(WriteAll(InteractionDefaultsStorage(1)), Expected(1, {1, 1, 1, 1, 1, 1, 1}));

    // Pointing is written before see-all-participants, unlike the field order.
    InteractionDefaultsStorage custom(2);
    custom.SetPointing(0);
    custom.SetSeeOtherParticipants(2);
    custom.SetChat(0);
    EXPECT_EQ(WriteAll(custom), Expected(2, {0, 1, 1, 1, 0, 2, 1}));

    // Outside the custom type the setters change nothing.
    InteractionDefaultsStorage preset(1);
    preset.SetChat(0);
    EXPECT_EQ(preset.GetChat(), 1);
}

TEST(InteractionDefaultsStorageTest, AnEmptyWriterThrowsBeforeWriting)
{
    const InteractionDefaultsStorage storage(0);
    EXPECT_THROW(storage.WriteType(InteractionDefaultsStorage::TypeWriter()),
                 boost::bad_function_call);
    EXPECT_THROW(storage.WriteItems(InteractionDefaultsStorage::ItemWriter()),
                 boost::bad_function_call);
}

}  // namespace
}  // namespace klshared
