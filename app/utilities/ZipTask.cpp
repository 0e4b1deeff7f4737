#include "app/utilities/ZipTask.h"

#include <algorithm>
#include <sstream>

#include <filesystem>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "platform/process/ChildProcess.h"

namespace fs = std::filesystem;

namespace
{

// unzip's exit statuses from 2 on are errors; 1 is a warning (an empty
// archive, a file that was not replaced).
constexpr int kFirstFailureStatus = 2;

void LogRefusal(const std::string& archive, const std::string& why)
{
    klhelper::Log(klhelper::LogFormat(L"ZipTask: %1% not unpacked: %2%") %
                      klhelper::Utf8ToWString(archive) % klhelper::Utf8ToWString(why),
                  klhelper::LogLevelWarning);
}

// A path that the tools cannot take for an option.
std::string AsOperand(const std::string& path)
{
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
    {
        lines.push_back(line);
    }
    return lines;
}

bool RunListing(const std::vector<std::string>& argv, std::vector<std::string>& lines)
{
    std::string output;
    int status = 0;
    int error = 0;
    if (!klplatform::RunAndCaptureOutput(argv, output, status, error,
                                         klplatform::ChildErrorOutput::Discard, true) ||
        status < 0 || status >= kFirstFailureStatus)
    {
        return false;
    }
    lines = Lines(output);
    return true;
}

// Why a member name may not be unpacked; empty when it may. unzip reads
// backslashes of archives from other systems as separators, so they count.
std::string UnsafeName(const std::string& name)
{
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
    {
        return "absolute name " + name;
    }
    std::string component;
    for (std::size_t i = 0; i <= name.size(); ++i)
    {
        if (i == name.size() || name[i] == '/' || name[i] == '\\')
        {
            if (component == "..")
            {
                return "name with a \"..\" component " + name;
            }
            component.clear();
        }
        else
        {
            component.push_back(name[i]);
        }
    }
    return {};
}

// Lists the members (names, and in the short listing their kinds) and
// answers why the archive may not be unpacked; empty when it may.
std::string CheckArchive(const std::string& archive)
{
    std::vector<std::string> names;
    std::vector<std::string> details;
    if (!RunListing({ZipTask::kZipInfoProgram, "-1", AsOperand(archive)}, names) ||
        !RunListing({ZipTask::kZipInfoProgram, "-s", AsOperand(archive)}, details))
    {
        return "the archive cannot be listed";
    }
    // An empty archive says so in place of the names.
    if (details.size() >= 2 && details[1].find("number of entries: 0") != std::string::npos)
    {
        return {};
    }
    // The short listing: two header lines, one line per member, a trailer.
    if (details.size() < names.size() + 2)
    {
        return "the archive's listing is incomplete";
    }
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        const std::string& name = names[i];
        const std::string& detail = details[i + 2];
        if (detail.size() < name.size() ||
            detail.compare(detail.size() - name.size(), name.size(), name) != 0)
        {
            return "the archive's listing is inconsistent";
        }
        if (const std::string why = UnsafeName(name); !why.empty())
        {
            return why;
        }
        if (detail[0] == 'l')
        {
            return "symbolic link " + name;
        }
    }
    return {};
}

}  // namespace

std::optional<std::vector<std::string>> ZipTask::UnzipFileAtPath(const std::string& archivePath,
                                                                 const std::string& folderPath)
{
    if (archivePath.empty() || folderPath.empty())
    {
        return std::nullopt;
    }
    std::error_code ignored;
    fs::create_directories(folderPath, ignored);
    if (const std::string why = CheckArchive(archivePath); !why.empty())
    {
        LogRefusal(archivePath, why);
        return std::nullopt;
    }
    std::string output;
    int status = 0;
    int error = 0;
    if (!klplatform::RunAndCaptureOutput(
            {kUnzipProgram, "-q", AsOperand(archivePath), "-d", folderPath}, output, status, error,
            klplatform::ChildErrorOutput::Capture, true))
    {
        klhelper::Log(klhelper::LogFormat(L"ZipTask: %1% could not be started (error %2%)") %
                          kUnzipProgram % error,
                      klhelper::LogLevelError);
        return std::nullopt;
    }
    if (status < 0 || status >= kFirstFailureStatus)
    {
        klhelper::Log(klhelper::LogFormat(L"ZipTask: unzip of %1% failed with status %2%") %
                          klhelper::Utf8ToWString(archivePath) % status,
                      klhelper::LogLevelWarning);
        return std::nullopt;
    }
    std::vector<std::string> entries;
    std::error_code listError;
    fs::directory_iterator entry(folderPath, listError);
    for (fs::directory_iterator end; !listError && entry != end; entry.increment(listError))
    {
        entries.push_back(entry->path().filename().string());
    }
    if (listError)
    {
        return std::nullopt;
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}
