#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

// The log of a file-transfer window: it shows every line written (the
// newest last, the oldest dropped beyond kLineLimit) and prints only the
// newest, "<name>: <line>", so that the printed window carries one line of
// the log as a label of the same name did; before the first line it prints
// nothing.
//
// Threads: lines from any thread (the view tree's lock guards them); reads
// from any thread.
class FileTransferLogView : public klplatform::TextView
{
public:
    // A long transfer writes a line per file; the window keeps the last few
    // thousand, which a person can still scroll through.
    static constexpr std::size_t kLineLimit = 2000;

    explicit FileTransferLogView(std::string name);

    // Appends one line (without its line end).
    void AppendLine(const std::string& line);

    std::optional<std::pair<std::string, std::string>> PrintedLine() const override;

protected:
    std::string PrintedValue() const override;

private:
    std::deque<std::string> m_lines;
    // The lines joined by line breaks, as the view shows them.
    std::string m_shown;
};

}  // namespace klgui
