#pragma once

#include <string>
#include <utility>
#include <vector>

namespace klplatform
{

// The headless window layer: a shown window's visible state (its title and
// labelled values) is printed on the terminal, so that running the program
// shows what a user would see. Any thread; lines of one window stay together.
void PrintWindowState(const std::string& title,
                      const std::vector<std::pair<std::string, std::string>>& labels);
// A shown window went away (hidden or destroyed): "[window closed] TITLE".
void PrintWindowClosed(const std::string& title);

}  // namespace klplatform
