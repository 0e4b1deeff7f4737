#include "settings/plist/PlistBinary.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "settings/plist/PlistXml.h"
#include "tests/settings/plist/PlistDescription.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace klhelper
{
namespace
{

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> OutputLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        lines.push_back(line);
    }
    return lines;
}

// python writes each value with FMT_BINARY; this reader must give what
// plistlib reads from the same file (not always the value written: plistlib
// shares equal objects, so -0.0 beside 0.0 reads as 0.0), and the XML written
// from it must give plistlib the same value again.
TEST(PlistBinaryTest, ReadsWhatPlistlibWritesAndKeepsItThroughTheXmlForm)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    struct Case
    {
        const char* name;
        const char* python;
    };
    const std::vector<Case> cases = {
        {"booleans", "[True, False]"},
        {"unsigned widths", "[0, 1, 255, 256, 65535, 65536, 2**32 - 1, 2**32, 2**63 - 1]"},
        {"negative integers", "[-1, -2**31, -2**63]"},
        {"128-bit form above the signed range", "[2**63, 2**64 - 1]"},
        {"reals", "[0.0, 0.1, 1e308, 5e-324, float('inf'), float('-inf'), float('nan')]"},
        {"negative zero", "[-0.0]"},
        {"dates",
         "[datetime.datetime(2001, 1, 1), datetime.datetime(1970, 1, 1),"
         " datetime.datetime(1, 1, 1), datetime.datetime(9999, 12, 31, 23, 59, 59),"
         " datetime.datetime(2023, 11, 14, 22, 13, 20, 500000),"
         " datetime.datetime(1969, 12, 31, 23, 59, 59, 250000)]"},
        {"data", "[b'', b'\\x00\\xff', bytes(range(256)) * 4]"},
        {"ASCII strings", "['', 'a', 'x' * 14, 'y' * 15, 'z' * 300, 'tab\\tline\\nreturn\\r']"},
        {"UTF-16 strings", "['\\u00e9', '\\U0001F600 smile', '\\uFFFD', '\\u00fc' * 20]"},
        {"nested containers", "{'a': [1, [2, [3]]], 'b': {'c': {}}, 'd': []}"},
        {"shared objects", "{'x': 'same', 'y': 'same', 'z': ['same', 1, 1, 'same']}"},
        {"two-byte references", "{'k%d' % i: i for i in range(300)}"},
        {"four-byte offsets", "{'blob': bytes(70000), 'after': 'x', 'n': 70000}"},
        {"keys in byte order", "{'B': 1, 'a': 2, '\\u00e9': 3, '': 4}"},
        {"array at the root", "[1, 'two', 3.5]"},
        {"empty dictionary", "{}"},
    };
    kltest::TempDir dir;
    std::vector<std::string> arguments = {dir.Path()};
    for (const Case& c : cases)
    {
        arguments.push_back(c.python);
    }
    const auto written = kltest::RunPython(std::string(kltest::kPythonDescribe) + R"(
import os
for i, expression in enumerate(sys.argv[2:]):
    value = eval(expression)
    path = os.path.join(sys.argv[1], '%d.bplist' % i)
    with open(path, 'wb') as f:
        plistlib.dump(value, f, fmt=plistlib.FMT_BINARY)
    with open(path, 'rb') as f:
        print(d(plistlib.load(f)))
)",
                                           arguments);
    ASSERT_TRUE(written.has_value());
    const std::vector<std::string> expected = OutputLines(*written);
    ASSERT_EQ(expected.size(), cases.size());

    std::vector<std::string> xmlFiles;
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const std::string path = dir.File(std::to_string(i) + ".bplist");
        PlistValue value;
        std::string error;
        ASSERT_TRUE(ParsePlistBinary(ReadFileBytes(path), value, error)) << error;
        EXPECT_EQ(kltest::DescribePlist(value), expected[i]);
        std::ofstream(path + ".xml", std::ios::binary) << WritePlistXml(value);
        xmlFiles.push_back(path + ".xml");
    }
    const auto reread = kltest::RunPython(std::string(kltest::kPythonDescribe) + R"(
for path in sys.argv[1:]:
    with open(path, 'rb') as f:
        print(d(plistlib.load(f)))
)",
                                          xmlFiles);
    ASSERT_TRUE(reread.has_value());
    const std::vector<std::string> fromXml = OutputLines(*reread);
    ASSERT_EQ(fromXml.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        EXPECT_EQ(fromXml[i], expected[i]) << cases[i].name;
    }
}

// Builds binary property lists object by object, with the trailer's fields
// open to tampering.
class BinaryPlistBuilder
{
public:
    // The object's bytes; answers its reference.
    std::uint64_t Add(const std::string& bytes)
    {
        m_offsets.push_back(8 + m_objects.size());
        m_objects += bytes;
        return m_offsets.size() - 1;
    }
    // Points another reference at an existing offset.
    std::uint64_t AddAt(std::uint64_t offset)
    {
        m_offsets.push_back(offset);
        return m_offsets.size() - 1;
    }
    std::uint64_t OffsetOf(std::uint64_t reference) const { return m_offsets.at(reference); }

    std::string Build() const
    {
        std::string file = "bplist00" + m_objects;
        const std::uint64_t tableOffset = file.size();
        for (const std::uint64_t offset : m_offsets)
        {
            AppendNumber(offset, offsetSize, file);
        }
        file += std::string(6, '\0');
        file.push_back(static_cast<char>(offsetSize));
        file.push_back(static_cast<char>(referenceSize));
        AppendNumber(objectCount.value_or(m_offsets.size()), 8, file);
        AppendNumber(topObject, 8, file);
        AppendNumber(tableOffsetOverride.value_or(tableOffset), 8, file);
        return file;
    }

    // Big-endian; widths above 8 bytes lead with zero bytes.
    static void AppendNumber(std::uint64_t value, unsigned width, std::string& out)
    {
        for (unsigned i = width; i > 0; --i)
        {
            out.push_back(i > 8 ? '\0' : static_cast<char>((value >> (8 * (i - 1))) & 0xFF));
        }
    }

    unsigned offsetSize = 2;
    unsigned referenceSize = 1;
    std::uint64_t topObject = 0;
    std::optional<std::uint64_t> objectCount;
    std::optional<std::uint64_t> tableOffsetOverride;

private:
    std::string m_objects;
    std::vector<std::uint64_t> m_offsets;
};

std::string ObjectBytes(std::initializer_list<unsigned> values)
{
    std::string bytes;
    for (const unsigned value : values)
    {
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// A one-object file holding `object`.
std::string SingleObjectFile(const std::string& object)
{
    BinaryPlistBuilder builder;
    builder.Add(object);
    return builder.Build();
}

std::string NestedArraysFile(int depth)
{
    // Each array refers to the next; the last one is empty.
    BinaryPlistBuilder builder;
    for (int i = 0; i + 1 < depth; ++i)
    {
        builder.Add(ObjectBytes({0xA1, static_cast<unsigned>(i + 1)}));
    }
    builder.Add(ObjectBytes({0xA0}));
    return builder.Build();
}

TEST(PlistBinaryTest, WellFormedEdgesAreTaken)
{
    struct Case
    {
        const char* name;
        std::string file;
        std::string description;
    };
    BinaryPlistBuilder shared;
    shared.Add(ObjectBytes({0xA3, 1, 1, 1}));
    shared.Add(ObjectBytes({0x51, 'x'}));
    BinaryPlistBuilder duplicateKeys;
    duplicateKeys.Add(ObjectBytes({0xD2, 1, 1, 2, 3}));
    duplicateKeys.Add(ObjectBytes({0x51, 'k'}));
    duplicateKeys.Add(ObjectBytes({0x10, 1}));
    duplicateKeys.Add(ObjectBytes({0x10, 2}));
    const std::vector<Case> cases = {
        {"nesting at the limit", NestedArraysFile(kMaxPlistDepth), ""},
        {"one object referred to three times", shared.Build(), "[str:78,str:78,str:78]"},
        {"a repeated key keeps its last value", duplicateKeys.Build(), "{6b=int:2}"},
        {"count in a following integer", SingleObjectFile(ObjectBytes({0x5F, 0x10, 0x01, 'a'})),
         "str:61"},
        {"single-precision real", SingleObjectFile(ObjectBytes({0x22, 0x3F, 0xC0, 0, 0})),
         "real:3ff8000000000000"},
        {"surrogate pair", SingleObjectFile(ObjectBytes({0x62, 0xD8, 0x3D, 0xDE, 0x00})),
         "str:f09f9880"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlistValue value;
        std::string error;
        ASSERT_TRUE(ParsePlistBinary(c.file, value, error)) << error;
        if (!c.description.empty())
        {
            EXPECT_EQ(kltest::DescribePlist(value), c.description);
        }
    }
}

TEST(PlistBinaryTest, MalformedFilesAreRejected)
{
    struct Case
    {
        const char* name;
        std::string file;
    };
    std::vector<Case> cases = {
        {"empty", ""},
        {"header only", "bplist00"},
        {"XML", "<plist><true/></plist>" + std::string(40, ' ')},
        {"null", SingleObjectFile(ObjectBytes({0x00}))},
        {"fill", SingleObjectFile(ObjectBytes({0x0F}))},
        {"uid", SingleObjectFile(ObjectBytes({0x80, 0x01}))},
        {"set", SingleObjectFile(ObjectBytes({0xC1, 0x00}))},
        {"unknown marker", SingleObjectFile(ObjectBytes({0x70}))},
        {"integer of 32 bytes", SingleObjectFile(ObjectBytes({0x15}) + std::string(32, '\0'))},
        {"128-bit integer beyond 64 bits",
         SingleObjectFile(ObjectBytes({0x14, 0, 0, 0, 0, 0, 0, 0, 1}) + std::string(8, '\0'))},
        {"128-bit negative beyond 64 bits",
         SingleObjectFile(ObjectBytes(
             {0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0}))},
        {"integer cut by the offset table", SingleObjectFile(ObjectBytes({0x13, 0, 0}))},
        {"real of 2 bytes", SingleObjectFile(ObjectBytes({0x21, 0, 0}))},
        {"date NaN", SingleObjectFile(ObjectBytes({0x33, 0x7F, 0xF8, 0, 0, 0, 0, 0, 0}))},
        {"date after 9999", SingleObjectFile(ObjectBytes({0x33, 0x42, 0xF0, 0, 0, 0, 0, 0, 0}))},
        {"data longer than the file",
         SingleObjectFile(
             ObjectBytes({0x4F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))},
        {"count of 16 bytes", SingleObjectFile(ObjectBytes({0x4F, 0x14}) + std::string(16, '\0'))},
        {"count missing", SingleObjectFile(ObjectBytes({0x5F}))},
        {"ASCII string with a byte above 127", SingleObjectFile(ObjectBytes({0x51, 0xE9}))},
        {"ASCII string with a control character", SingleObjectFile(ObjectBytes({0x52, 'a', 0x01}))},
        {"UTF-16 string of an odd length", SingleObjectFile(ObjectBytes({0x61, 0x00}))},
        {"lone high surrogate", SingleObjectFile(ObjectBytes({0x61, 0xD8, 0x00}))},
        {"lone low surrogate", SingleObjectFile(ObjectBytes({0x62, 0xDC, 0x00, 0x00, 0x41}))},
        {"U+FFFE", SingleObjectFile(ObjectBytes({0x61, 0xFF, 0xFE}))},
        {"array of a million references",
         SingleObjectFile(ObjectBytes({0xAF, 0x12, 0x00, 0x0F, 0x42, 0x40}))},
        {"array reference outside the table", SingleObjectFile(ObjectBytes({0xA1, 0x05}))},
        {"array holding itself", SingleObjectFile(ObjectBytes({0xA1, 0x00}))},
        {"nesting beyond the limit", NestedArraysFile(kMaxPlistDepth + 1)},
    };

    BinaryPlistBuilder integerKey;
    integerKey.Add(ObjectBytes({0xD1, 1, 1}));
    integerKey.Add(ObjectBytes({0x10, 1}));
    cases.push_back({"dictionary key that is an integer", integerKey.Build()});

    BinaryPlistBuilder dictionaryCycle;
    dictionaryCycle.Add(ObjectBytes({0xD1, 1, 2}));
    dictionaryCycle.Add(ObjectBytes({0x51, 'k'}));
    dictionaryCycle.Add(ObjectBytes({0xA1, 0}));
    cases.push_back({"cycle through a dictionary and an array", dictionaryCycle.Build()});

    BinaryPlistBuilder overlapping;
    overlapping.Add(ObjectBytes({0xA2, 1, 2}));
    const std::uint64_t text = overlapping.Add(ObjectBytes({0x52, 0x51, 'x'}));
    overlapping.AddAt(overlapping.OffsetOf(text) + 1);
    cases.push_back({"object inside another", overlapping.Build()});

    BinaryPlistBuilder sameOffset;
    sameOffset.Add(ObjectBytes({0xA2, 1, 2}));
    const std::uint64_t first = sameOffset.Add(ObjectBytes({0x51, 'x'}));
    sameOffset.AddAt(sameOffset.OffsetOf(first));
    cases.push_back({"two references at one offset", sameOffset.Build()});

    BinaryPlistBuilder intoHeader;
    intoHeader.Add(ObjectBytes({0x09}));
    intoHeader.AddAt(2);
    intoHeader.topObject = 1;
    cases.push_back({"offset inside the header", intoHeader.Build()});

    // 64 KiB of data, referred to 1000 times, would expand to 64 MiB.
    BinaryPlistBuilder expanding;
    std::string manyReferences = ObjectBytes({0xAF, 0x11, 0x03, 0xE8});
    manyReferences += std::string(1000, '\x01');
    expanding.Add(manyReferences);
    expanding.Add(ObjectBytes({0x4F, 0x12, 0x00, 0x01, 0x00, 0x00}) + std::string(65536, 'x'));
    cases.push_back({"expansion beyond the limit", expanding.Build()});

    const auto tampered = [](const std::function<void(BinaryPlistBuilder&)>& change)
    {
        BinaryPlistBuilder builder;
        builder.Add(ObjectBytes({0x09}));
        change(builder);
        return builder.Build();
    };
    cases.push_back({"offset size 0", tampered([](auto& b) { b.offsetSize = 0; })});
    cases.push_back({"offset size 9", tampered([](auto& b) { b.offsetSize = 9; })});
    cases.push_back({"reference size 0", tampered([](auto& b) { b.referenceSize = 0; })});
    cases.push_back({"no objects", tampered([](auto& b) { b.objectCount = 0; })});
    cases.push_back(
        {"more objects than the table holds", tampered([](auto& b) { b.objectCount = 2; })});
    cases.push_back(
        {"object count 2^64 - 1", tampered([](auto& b) { b.objectCount = ~std::uint64_t{0}; })});
    cases.push_back({"top object outside", tampered([](auto& b) { b.topObject = 1; })});
    cases.push_back({"table in the header", tampered([](auto& b) { b.tableOffsetOverride = 4; })});
    cases.push_back(
        {"table beyond the file", tampered([](auto& b) { b.tableOffsetOverride = 1u << 20; })});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlistValue value;
        std::string error;
        EXPECT_FALSE(ParsePlistBinary(c.file, value, error));
        EXPECT_FALSE(error.empty());
    }

    // Every truncation of a valid file is refused without reading past it.
    BinaryPlistBuilder valid;
    valid.Add(ObjectBytes({0xD2, 1, 2, 3, 4}));
    valid.Add(ObjectBytes({0x51, 'a'}));
    valid.Add(ObjectBytes({0x51, 'b'}));
    valid.Add(ObjectBytes({0x13, 0, 0, 0, 0, 0, 0, 0, 7}));
    valid.Add(ObjectBytes({0x62, 0, 'h', 0, 'i'}));
    const std::string whole = valid.Build();
    PlistValue value;
    std::string error;
    ASSERT_TRUE(ParsePlistBinary(whole, value, error)) << error;
    for (std::size_t length = 0; length < whole.size(); ++length)
    {
        const std::string cut = whole.substr(0, length);
        EXPECT_FALSE(ParsePlistBinary(cut, value, error)) << "length " << length;
    }
}

}  // namespace
}  // namespace klhelper
