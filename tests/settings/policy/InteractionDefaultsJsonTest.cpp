#include "settings/policy/InteractionDefaultsJson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"

namespace
{

// The reading rule once more with python's json module: the result, the
// type and the seven rights (chat, video, audio, drawing, see others,
// pointing, files), starting from a record of type 0.
const char kPythonInteractionReader[] = R"(
import json, sys
maxima = {"Chat": 2, "Video": 1, "Audio": 1, "Drawing": 1, "SeeOtherParticipants": 1,
          "Pointing": 1, "FileTransfer": 2}
order = ["Chat", "Video", "Audio", "Drawing", "SeeOtherParticipants", "Pointing", "FileTransfer"]
def is_int(v):
    return type(v) is int and -2**31 <= v < 2**31
def fresh(t):
    if t == 0:
        return {"Chat": 2, "Video": 0, "Audio": 0, "Drawing": 0, "SeeOtherParticipants": 0,
                "Pointing": 0, "FileTransfer": 2}
    return {k: 1 for k in order}
for text in sys.argv[1:]:
    kind, rights, found = 0, fresh(0), False
    try:
        top = json.loads(text)
    except ValueError:
        top = None
    if isinstance(top, dict) and "AccessType" in top and is_int(top["AccessType"]):
        found = True
        t = top["AccessType"]
        kind = 0 if t == 0 else (2 if t == 2 else 1)
        rights = fresh(kind)
        if kind == 2:
            for key in order:
                v = top.get(key)
                if is_int(v) and 0 <= v <= maxima[key]:
                    rights[key] = v
    print(int(found), kind, "".join(str(rights[k]) for k in order))
)";

TEST(InteractionDefaultsJsonTest, TheReaderAgreesWithPythonsJson)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    const std::vector<std::string> texts = {
        R"({"AccessType": 2, "Chat": 0, "Video": 0, "FileTransfer": 1})",
        R"({"AccessType": 2, "Chat": 3, "Audio": -1, "Drawing": true, "Pointing": 0.0})",
        R"({"AccessType": 2, "SeeOtherParticipants": 0, "Chat": 2, "Chat": 1})",
        R"({"AccessType": 0, "Chat": 0})",
        R"({"AccessType": 1})",
        R"({"AccessType": 7, "Chat": 0})",
        R"({"AccessType": -3})",
        R"({"AccessType": "2", "Chat": 0})",
        R"({"AccessType": 4294967298})",
        R"({"Chat": 0})",
        R"([{"AccessType": 2}])",
        R"(not json)",
    };
    const auto expected = kltest::RunPython(kPythonInteractionReader, texts);
    ASSERT_TRUE(expected);
    kltest::LogFileCapture log(klhelper::LogLevelCritical);
    std::string actual;
    for (const std::string& text : texts)
    {
        klshared::InteractionDefaultsStorage record(0);
        const bool found =
            klshared::ReadInteractionDefaultsFromJson(klhelper::Utf8ToWString(text), record);
        actual += std::to_string(found ? 1 : 0) + " " + std::to_string(record.GetType()) + " ";
        for (const int right :
             {record.GetChat(), record.GetVideo(), record.GetAudio(), record.GetDrawing(),
              record.GetSeeOtherParticipants(), record.GetPointing(), record.GetFileTransfer()})
        {
            actual += std::to_string(right);
        }
        actual += "\n";
    }
    EXPECT_EQ(actual, *expected);
}

}  // namespace
