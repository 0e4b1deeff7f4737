#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "settings/records/MeetingAccessControl.h"
#include "tests/support/ProcessRunner.h"

namespace
{
using klclientbase::MeetingAccessControl;
using klclientbase::ParseMeetingAccessControlJson;

// The reading rule written once more with python's json module: the result,
// the mode and the seven items, starting from a record of mode 0.
const char kPythonReader[] = R"(
import json, sys
items = {"ControlRemoteComputers": 2, "ControlThisComputer": 3, "HostMeeting": 0,
         "JoinMeeting": 1, "ReceiveFilesFromFilebox": 6, "RecordMeeting": 4,
         "ShareFilesWithFilebox": 5}
def is_int(v):
    return type(v) is int and -2**31 <= v < 2**31
def fresh(mode):
    return [False if mode == 0 else (2 <= n <= 6 if mode == 1 else True) for n in range(8)]
for text in sys.argv[1:]:
    mode, flags, found = 0, fresh(0), False
    try:
        top = json.loads(text)
    except ValueError:
        top = None
    if isinstance(top, dict) and "AccessType" in top:
        found = True
        t = top["AccessType"]
        if is_int(t):
            if t in (0, 1):
                mode, flags = t, fresh(t)
            elif t == 2:
                mode = 2
            else:
                mode, flags = 3, fresh(3)
        if mode == 2:
            for key, item in items.items():
                v = top.get(key)
                if is_int(v) and v in (0, 1):
                    flags[item] = v == 1
    print(int(found), mode, "".join("1" if f else "0" for f in flags[:7]))
)";

TEST(MeetingAccessControlJsonTest, TheReaderAgreesWithPythonsJson)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    const std::vector<std::string> texts = {
        R"({"AccessType": 2, "HostMeeting": 1, "JoinMeeting": 5})",
        R"({"AccessType": "2", "HostMeeting": 1})",
        R"({"AccessType": 2, "HostMeeting": true, "RecordMeeting": 1.0, "JoinMeeting": 0})",
        R"({"AccessType": 1, "HostMeeting": 1})",
        R"({"AccessType": 0})",
        R"({"AccessType": 260, "HostMeeting": 0})",
        R"({"AccessType": -1})",
        R"({"AccessType": 4294967298})",
        R"({"AccessType": null})",
        R"({"AccessType": 2, "ControlRemoteComputers": 1, "ControlThisComputer": 1,)"
        R"( "ReceiveFilesFromFilebox": 1, "RecordMeeting": 1, "ShareFilesWithFilebox": 1})",
        R"({"HostMeeting": 1})",
        R"([{"AccessType": 1}])",
        R"(not json)",
        R"({"AccessType": 2, "AccessType": 1})",
        R"({"AccessType": 2, "JoinMeeting": -0})",
    };
    const auto expected = kltest::RunPython(kPythonReader, texts);
    ASSERT_TRUE(expected);
    std::string actual;
    for (const std::string& text : texts)
    {
        MeetingAccessControl record(0);
        const bool found = ParseMeetingAccessControlJson(klhelper::Utf8ToWString(text), record);
        actual += std::to_string(found ? 1 : 0) + " " + std::to_string(record.GetMode()) + " ";
        for (std::size_t item = 0; item < 7; ++item)
        {
            actual += record.GetItem(item) != 0 ? "1" : "0";
        }
        actual += "\n";
    }
    EXPECT_EQ(actual, *expected);
}

}  // namespace
