#include "platform/application/windows/WindowPrinter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/text/ControlCharacterEscape.h"

namespace klplatform
{

namespace
{
// The standard streams the printer writes to, each with whether a write to
// it failed: after that nothing more goes there.
enum PrintStream
{
    kStandardOutput,
    kStandardError,
    kPrintStreamCount
};

struct PrinterState
{
    std::mutex mutex;
    bool failed[kPrintStreamCount] = {};
    PrintFailureReporter reporter;
};

PrinterState& State()
{
    static PrinterState state;
    return state;
}

// The whole text with its length: a byte of any value goes out as it is.
// The first failed write (a reader that went away, a full disk) stops the
// printing to that stream and is reported once, outside the lock, so that
// the reporter may print elsewhere.
void Write(const std::string& text, PrintStream which)
{
    PrinterState& state = State();
    PrintFailureReporter reporter;
    int error = 0;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.failed[which])
        {
            return;
        }
        std::FILE* stream = which == kStandardOutput ? stdout : stderr;
        errno = 0;
        const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
        if (std::fflush(stream) == 0 && written)
        {
            return;
        }
        error = errno;
        state.failed[which] = true;
        reporter = state.reporter;
    }
    if (reporter)
    {
        reporter(std::string("printing on standard ") +
                 (which == kStandardOutput ? "output" : "error") +
                 " stopped: " + (error != 0 ? std::strerror(error) : "the write failed"));
    }
}
}  // namespace

void SetPrintFailureReporter(PrintFailureReporter reporter)
{
    PrinterState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.reporter = std::move(reporter);
}

namespace
{
// "HEADING" and below it "  LABEL: VALUE" for each line ("  VALUE" for a
// line without a label, a check box's), in one write.
void PrintBlock(const std::string& heading,
                const std::vector<std::pair<std::string, std::string>>& labels)
{
    std::string text = heading + "\n";
    for (const auto& [label, value] : labels)
    {
        text += "  " + (label.empty() ? "" : EscapeControlCharacters(label) + ": ") +
                EscapeControlCharacters(value) + "\n";
    }
    Write(text, kStandardOutput);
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
    Write(text, kStandardOutput);
}

void PrintWindowClosed(const std::string& title)
{
    const std::string text = "[window closed] " + EscapeControlCharacters(title) + "\n";
    Write(text, kStandardOutput);
}

void PrintModifierKeys(const std::string& names)
{
    const std::string text = "[modifier keys] " + EscapeControlCharacters(names) + "\n";
    Write(text, kStandardOutput);
}

void PrintDesktopPicture(std::uint32_t displayID, const std::string& url)
{
    const std::string text =
        "[desktop] " + std::to_string(displayID) + " " + EscapeControlCharacters(url) + "\n";
    Write(text, kStandardOutput);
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
    Write(text, kStandardOutput);
}

void PrintUserNotification(std::uint64_t serial, const std::string& title, const std::string& text)
{
    Write("[notification " + std::to_string(serial) + "] " + EscapeControlCharacters(title) + ": " +
              EscapeControlCharacters(text) + "\n",
          kStandardOutput);
}

void PrintInputRefusal(const std::string& why)
{
    const std::string text = EscapeControlCharacters(why) + "\n";
    Write(text, kStandardError);
}

}  // namespace klplatform
