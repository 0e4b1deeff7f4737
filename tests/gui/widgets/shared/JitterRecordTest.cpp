#include "gui/widgets/shared/JitterRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/PrivateTemporaryRoot.h"
#include "tests/support/ProcessRunner.h"

namespace klgui
{
namespace
{

// Records whose fields fill, exceed or sit at the edges of their widths.
const JitterRecord kJitterRecordCases[] = {
    {4, 1234, 5},
    {42, 0, 0},
    {2, 1, 0},
    {100, 2147483648u, -1},
    {101, 4294967295u, 999999999999999999},
    {7, 3000000000u, INT64_MIN},
    {255, 10, INT64_MAX},
    {0, 123456789, -12345678901234567},
};

// Python's own forms of each case: one line per record, the text line as a
// Python literal (repr) and then the three fields unpacked from the bytes
// given in hex.
constexpr const char* kJitterRecordPython = R"(
import struct, sys
names = {0: "Ud", 1: "Put", 2: "On", 3: "Off", 4: "PRe", 5: "PMi", 6: "PDu", 7: "Mu",
         100: "TFe", 101: "TRe"}
for arg in sys.argv[1:]:
    kind, value, stamp, data = arg.split(",")
    kind, value, stamp = int(kind), int(value), int(stamp)
    line = '\n%4s\t%10u\t%18d\t' % (names.get(kind, "Na"), value, stamp)
    print(repr(line), "%d %d %d" % struct.unpack('<BIq', bytes.fromhex(data)))
)";

std::string Hex(const std::uint8_t* bytes, std::size_t size)
{
    std::string hex;
    const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < size; ++i)
    {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

// What python's repr prints for our text line (tabs and the line break
// escaped, in single quotes).
std::string PythonRepr(const std::string& text)
{
    std::string repr = "'";
    for (const char c : text)
    {
        repr += c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t") : std::string(1, c);
    }
    return repr + "'";
}

TEST(JitterRecordTest, TextLineAndBytesAreWhatPythonFormatsAndUnpacks)
{
    kltest::PrivateTemporaryRoot root;
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    std::vector<std::string> args;
    std::ostringstream ours;
    for (const JitterRecord& record : kJitterRecordCases)
    {
        std::uint8_t bytes[JitterRecord::kSerializedSize];
        ASSERT_EQ(record.Serialize(bytes, sizeof bytes), JitterRecord::kSerializedSize);
        args.push_back(std::to_string(record.type) + "," + std::to_string(record.value) + "," +
                       std::to_string(record.timeStamp) + "," + Hex(bytes, sizeof bytes));
        ours << PythonRepr(record.ToText()) << " " << int{record.type} << " " << record.value << " "
             << record.timeStamp << "\n";
    }
    const auto python = kltest::RunPython(kJitterRecordPython, args);
    ASSERT_TRUE(python);
    EXPECT_EQ(ours.str(), *python);
    // The two lines the text form is known by.
    EXPECT_EQ(JitterRecord({4, 1234, 5}).ToText(), "\n PRe\t      1234\t                 5\t");
    EXPECT_EQ(JitterRecord({42, 0, 0}).ToText().substr(0, 6), "\n  Na\t");
}

TEST(JitterRecordTest, BytesAreLittleEndianAndAShortBufferStaysUntouched)
{
    std::uint8_t bytes[16];
    std::fill(std::begin(bytes), std::end(bytes), 0xAB);
    EXPECT_EQ(JitterRecord({2, 1, 0}).Serialize(bytes, 12), 0u);
    EXPECT_EQ(Hex(bytes, sizeof bytes), "abababababababababababababababab");
    EXPECT_EQ(JitterRecord({2, 1, 0}).Serialize(nullptr, 16), 0u);
    ASSERT_EQ(JitterRecord({2, 1, 0}).Serialize(bytes, sizeof bytes), 13u);
    EXPECT_EQ(Hex(bytes, sizeof bytes),
              "02"
              "01000000"
              "0000000000000000"
              "ababab");
}

}  // namespace
}  // namespace klgui
