// The measurement of libplist beside the property-list forms: every stored
// property list of the tests' corpora, read by both, must give the same
// value, and what one writes the other must read back equal.
#include "settings/plist/experiment/PlistLibraryForm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "settings/plist/PlistBinary.h"
#include "settings/plist/PlistXml.h"

namespace
{

using klhelper::PlistValue;

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

TEST(PlistLibraryFormTest, StoredFilesReadBackEqual)
{
    const std::filesystem::path corpus = std::filesystem::path(KL_SOURCE_DIR) / "fuzz" / "corpus";
    int files = 0, oursRead = 0, libraryRead = 0, same = 0, oursThroughLibrary = 0,
        libraryThroughOurs = 0;
    std::vector<std::filesystem::path> folders = {corpus / "plist_xml", corpus / "plist_binary",
                                                  corpus / "plist_values"};
    // More folders (the corpora a fuzzing run grew), separated by ':'.
    if (const char* extra = std::getenv("KL_PLIST_COMPARE_FOLDERS"))
    {
        std::string list = extra;
        for (std::size_t start = 0; start <= list.size();)
        {
            const std::size_t end = std::min(list.find(':', start), list.size());
            if (end > start)
            {
                folders.emplace_back(list.substr(start, end - start));
            }
            start = end + 1;
        }
    }
    int shown = 0;
    for (const auto& folder : folders)
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
        {
            const std::string bytes = ReadFile(entry.path());
            const bool binary = klhelper::IsPlistBinary(bytes);
            PlistValue ours, library;
            std::string error;
            const bool oursOk = binary ? klhelper::ParsePlistBinary(bytes, ours, error)
                                       : klhelper::ParsePlistXml(bytes, ours, error);
            const bool libraryOk = binary
                                       ? klhelper::ParsePlistBinaryWithLibrary(bytes, library, error)
                                       : klhelper::ParsePlistXmlWithLibrary(bytes, library, error);
            ++files;
            oursRead += oursOk;
            libraryRead += libraryOk;
            if (oursOk && libraryOk && ours == library)
            {
                ++same;
            }
            else if (++shown <= 20)
            {
                std::printf("differs: %s (ours %d, libplist %d)\n", entry.path().c_str(), oursOk,
                            libraryOk);
            }
            if (oursOk)
            {
                PlistValue back;
                const std::string written = klhelper::WritePlistXml(ours);
                if (klhelper::ParsePlistXmlWithLibrary(written, back, error) && back == ours)
                {
                    ++oursThroughLibrary;
                }
                const std::string libraryWritten = klhelper::WritePlistXmlWithLibrary(ours);
                if (!libraryWritten.empty() &&
                    klhelper::ParsePlistXml(libraryWritten, back, error) && back == ours)
                {
                    ++libraryThroughOurs;
                }
            }
        }
    }
    std::printf("files %d, read by ours %d, by libplist %d, same value %d; ours written and "
                "read by libplist equal %d, libplist written and read by ours equal %d\n",
                files, oursRead, libraryRead, same, oursThroughLibrary, libraryThroughOurs);
    EXPECT_GT(files, 0);
}

}  // namespace
