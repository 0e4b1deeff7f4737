#include "settings/records/CountryPhoneData.h"

#include <gtest/gtest.h>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"

namespace klhelper
{
namespace
{

using Record = IPhoneWidgetType::TCountryPhoneData;

Record Sample()
{
    Record record;
    record.countryId = 7;
    record.countryName = L"Germany";
    record.dialCode = L"49";
    record.phoneNumber = L"0301234567";
    record.trailingValue = 0xA1B2C3D4;
    return record;
}

TEST(CountryPhoneDataTest, ByteFormAndRoundTrip)
{
    Record empty;
    empty.countryId = 1;
    empty.trailingValue = 2;
    EXPECT_EQ(SerializeCountryPhoneData(empty).Length(), 16u);
    EXPECT_EQ(DeserializeCountryPhoneData(SerializeCountryPhoneData(empty)), empty);

    const ByteArrayTuple bytes = SerializeCountryPhoneData(Sample());
    ASSERT_EQ(bytes.Length(), 54u);
    EXPECT_EQ(ReadLE32(bytes.Data() + 50), 0xA1B2C3D4u);
    EXPECT_EQ(ReadLE16(bytes.Data() + 4), 7u);
    EXPECT_EQ(DeserializeCountryPhoneData(bytes), Sample());

    Record wide;
    wide.countryName = L"\U0001F600";
    EXPECT_EQ(DeserializeCountryPhoneData(SerializeCountryPhoneData(wide)).countryName,
              std::wstring(1, static_cast<wchar_t>(0xF600)));
}

TEST(CountryPhoneDataTest, ShortAndLongInputReadWithoutFailing)
{
    EXPECT_EQ(DeserializeCountryPhoneData(ByteArrayTuple()), Record());

    const ByteArrayTuple full = SerializeCountryPhoneData(Sample());
    // Cut inside phoneNumber: 6 + 14 + 2 + 4 + 2 + 3 units of it.
    const ByteArrayTuple cut = ByteArrayTuple::Copy(full.Data(), 6 + 14 + 2 + 4 + 2 + 6);
    const Record partial = DeserializeCountryPhoneData(cut);
    EXPECT_EQ(partial.phoneNumber, std::wstring(L"030") + std::wstring(7, L'\0'));
    EXPECT_TRUE(partial.phoneCost.empty());
    EXPECT_EQ(partial.trailingValue, 0u);

    ByteArrayTuple longer = ByteArrayTuple::Allocate(full.Length() + 9);
    std::copy_n(full.Data(), full.Length(), longer.Data());
    EXPECT_EQ(DeserializeCountryPhoneData(longer), Sample());
}

TEST(CountryPhoneDataTest, ListsTravelAsOneParameter)
{
    BCommand command(36);
    const std::vector<Record> records = {Sample(), Record()};
    command.SetParamVector(1, records, SerializeCountryPhoneData);
    EXPECT_EQ(command.GetParam(1).Length(), 8u + 54u + 16u);
    EXPECT_EQ(command.GetParamVector(1, DeserializeCountryPhoneData).second, records);
    BCommand none(36);
    none.SetParamVector(1, std::vector<Record>(), SerializeCountryPhoneData);
    EXPECT_FALSE(none.HasParam(1));
}

}  // namespace
}  // namespace klhelper
