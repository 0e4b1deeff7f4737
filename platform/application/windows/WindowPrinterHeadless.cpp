#include "platform/application/windows/WindowPrinter.h"

#include "platform/text/ControlCharacterEscape.h"

#include <cstdio>
#include <mutex>

namespace klplatform
{

namespace
{
std::mutex& PrintMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The whole text with its length: a byte of any value goes out as it is.
void WriteLocked(const std::string& text, std::FILE* stream)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}
}  // namespace

namespace
{
// "HEADING" and below it "  LABEL: VALUE" for each line, in one write.
void PrintBlock(const std::string& heading,
                const std::vector<std::pair<std::string, std::string>>& labels)
{
    std::string text = heading + "\n";
    for (const auto& [label, value] : labels)
    {
        text +=
            "  " + EscapeControlCharacters(label) + ": " + EscapeControlCharacters(value) + "\n";
    }
    std::lock_guard<std::mutex> lock(PrintMutex());
    WriteLocked(text, stdout);
}
}  // namespace

void PrintWindowState(const std::string& title,
                      const std::vector<std::pair<std::string, std::string>>& labels)
{
    PrintBlock("[window] " + EscapeControlCharacters(title), labels);
}

void PrintStatusItem(std::int64_t number,
                     const std::vector<std::pair<std::string, std::string>>& lines)
{
    PrintBlock("[status item] " + std::to_string(number), lines);
}

void PrintStatusItemRemoved(std::int64_t number)
{
    const std::string text = "[status item removed] " + std::to_string(number) + "\n";
    std::lock_guard<std::mutex> lock(PrintMutex());
    WriteLocked(text, stdout);
}

void PrintWindowClosed(const std::string& title)
{
    const std::string text = "[window closed] " + EscapeControlCharacters(title) + "\n";
    std::lock_guard<std::mutex> lock(PrintMutex());
    WriteLocked(text, stdout);
}

void PrintModifierKeys(const std::string& names)
{
    const std::string text = "[modifier keys] " + EscapeControlCharacters(names) + "\n";
    std::lock_guard<std::mutex> lock(PrintMutex());
    WriteLocked(text, stdout);
}

void PrintDesktopPicture(std::uint32_t displayID, const std::string& url)
{
    const std::string text =
        "[desktop] " + std::to_string(displayID) + " " + EscapeControlCharacters(url) + "\n";
    std::lock_guard<std::mutex> lock(PrintMutex());
    WriteLocked(text, stdout);
}

void PrintPasteboardLines(const std::string& heading, const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
    {
        text += "[" + heading + "] " + EscapeControlCharacters(line) + "\n";
    }
    if (lines.empty())
    {
        text = "[" + heading + "]\n";
    }
    std::lock_guard<std::mutex> lock(PrintMutex());
    WriteLocked(text, stdout);
}

void PrintInputRefusal(const std::string& why)
{
    const std::string text = EscapeControlCharacters(why) + "\n";
    std::lock_guard<std::mutex> lock(PrintMutex());
    WriteLocked(text, stderr);
}

}  // namespace klplatform
