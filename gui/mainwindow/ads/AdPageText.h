#pragma once

#include <cstddef>
#include <string>

namespace klgui
{

// What an in-app message's page says, read from the HTML the server sent:
// its title and the text of its body, for a window that shows no web
// engine. The reading (libxml2's HTML parser, as lenient as a browser)
// never fails: tags are dropped, blocks become lines, scripts and styles are
// left out and character references are decoded (an unknown name is kept as
// written, a number that names no character gives nothing). Any thread.
struct AdPageText
{
    std::string title;
    std::string text;

    // The text a window holds at most: a page longer than that is cut at a
    // character's start.
    static constexpr std::size_t kMaximumText = 16 * 1024;

    static AdPageText Read(const std::string& html);
};

}  // namespace klgui
