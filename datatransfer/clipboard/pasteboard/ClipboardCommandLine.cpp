#include "datatransfer/clipboard/pasteboard/ClipboardCommandLine.h"

#include <filesystem>
#include <sstream>

#include "core/text/PasteboardText.h"
#include "core/text/TextConversion.h"
#include "platform/application/pasteboard/Pasteboard.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowPrinter.h"

namespace kldatatransceiver
{

namespace
{

klplatform::WindowCommandAnswer Done()
{
    return {true, {}};
}

klplatform::WindowCommandAnswer Refusal(std::string why)
{
    return {false, std::move(why)};
}

// "word rest" split at the first blank.
std::pair<std::string, std::string> FirstWord(const std::string& line)
{
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos)
    {
        return {line, std::string()};
    }
    return {line.substr(0, blank), line.substr(blank + 1)};
}

klplatform::WindowCommandAnswer CopyFiles(klplatform::Pasteboard& pasteboard,
                                          const std::string& arguments)
{
    std::vector<std::string> paths;
    std::istringstream words(arguments);
    std::string word;
    while (words >> word)
    {
        std::error_code error;
        const auto absolute = std::filesystem::absolute(word, error);
        if (error || !std::filesystem::exists(std::filesystem::symlink_status(absolute, error)))
        {
            return Refusal("no file \"" + word + "\"");
        }
        paths.push_back(absolute.lexically_normal().string());
    }
    if (paths.empty())
    {
        return Refusal({});
    }
    klhelper::CopyFilesToPasteboard(pasteboard, paths);
    return Done();
}

// What a file manager does with a paste: each file URL's file or folder is
// copied into the folder under its own name.
klplatform::WindowCommandAnswer PasteFiles(klplatform::Pasteboard& pasteboard,
                                           const std::string& folder)
{
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error))
    {
        return Refusal("no folder \"" + folder + "\"");
    }
    const auto data = pasteboard.GetData(klplatform::PasteboardType::kFileUrl);
    if (!data)
    {
        return Refusal("the clipboard holds no files");
    }
    std::istringstream lines(std::string(data->begin(), data->end()));
    std::string line;
    std::vector<std::string> pasted;
    while (std::getline(lines, line))
    {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        {
            line.pop_back();
        }
        const auto path = klhelper::PathFromFileUrl(line);
        if (!path)
        {
            continue;
        }
        const std::filesystem::path source(*path);
        const auto target = std::filesystem::path(folder) / source.filename();
        std::filesystem::copy(
            source, target,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
            error);
        if (error)
        {
            return Refusal("cannot copy \"" + *path + "\": " + error.message());
        }
        pasted.push_back(target.string());
    }
    klplatform::PrintPasteboardLines("paste", pasted);
    return Done();
}

}  // namespace

void RegisterClipboardCommandLine(klplatform::Pasteboard& pasteboard)
{
    klplatform::Pasteboard* board = &pasteboard;
    klplatform::RegisterWindowCommandVerb("copy", "text <text> | files <path> ...",
                                          [board](const std::string& arguments)
                                          {
                                              const auto [what, rest] = FirstWord(arguments);
                                              if (what == "text" && !rest.empty())
                                              {
                                                  klhelper::CopyTextToPasteboard(
                                                      *board, klhelper::Utf8ToWString(rest));
                                                  return Done();
                                              }
                                              if (what == "files")
                                              {
                                                  return CopyFiles(*board, rest);
                                              }
                                              return Refusal({});
                                          });
    klplatform::RegisterWindowCommandVerb(
        "paste", "text | files <folder>",
        [board](const std::string& arguments)
        {
            const auto [what, rest] = FirstWord(arguments);
            if (what == "text" && rest.empty())
            {
                klplatform::PrintPasteboardLines(
                    "paste", {klhelper::WStringToUtf8(klhelper::PasteboardString(*board))});
                return Done();
            }
            if (what == "files")
            {
                return PasteFiles(*board, rest);
            }
            return Refusal({});
        });
    klplatform::RegisterWindowCommandVerb("clipboard", "(nothing after it)",
                                          [board](const std::string& arguments)
                                          {
                                              if (!arguments.empty())
                                              {
                                                  return Refusal({});
                                              }
                                              klplatform::PrintPasteboardLines("clipboard",
                                                                               board->Describe());
                                              return Done();
                                          });
}

}  // namespace kldatatransceiver
