#include "gui/mainwindow/ads/AdPageText.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace klgui
{
namespace
{

// Elements whose content is no text of the page.
const char* const kSkippedElements[] = {"script", "style", "head", "title", "noscript"};
// Elements that start a line of their own.
const char* const kBlockElements[] = {"p",  "div", "li", "ul", "ol", "tr",      "table", "h1",
                                      "h2", "h3",  "h4", "h5", "h6", "section", "hr"};
// A line break is a line of its own: several make empty lines.
constexpr const char* kNoBreakSpace = "\xC2\xA0";

// A server's page is read leniently, never from the network, and its
// mistakes are no news for the terminal.
constexpr int kParseOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;

struct DocumentFree
{
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using Document = std::unique_ptr<xmlDoc, DocumentFree>;

Document ParsePage(const std::string& html)
{
    // The library's global state is set up once, before any thread parses.
    static const bool initialised = []
    {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
    if (html.empty())
    {
        return nullptr;
    }
    const int size = static_cast<int>(std::min<std::size_t>(
        html.size(), static_cast<std::size_t>(std::numeric_limits<int>::max())));
    return Document(htmlReadMemory(html.data(), size, nullptr, "UTF-8", kParseOptions));
}

bool IsOneOf(const xmlNode& node, const char* const* begin, const char* const* end)
{
    const char* name = reinterpret_cast<const char*>(node.name);
    return std::any_of(begin, end,
                       [name](const char* known) { return std::strcmp(name, known) == 0; });
}

// The node's text; a no-break space (U+00A0, "&nbsp;") is a blank like any
// other in a window that lays out lines by itself.
void AppendContent(const xmlNode& node, std::string& out)
{
    if (node.content == nullptr)
    {
        return;
    }
    const std::string text = reinterpret_cast<const char*>(node.content);
    for (std::size_t at = 0; at < text.size(); ++at)
    {
        if (text.compare(at, 2, kNoBreakSpace) == 0)
        {
            out += ' ';
            ++at;
            continue;
        }
        out += text[at];
    }
}

// What an element adds where it starts or ends: blocks start a line (blocks
// that meet start only one), cells part words.
void AppendBoundary(const xmlNode& element, std::string& raw)
{
    if (IsOneOf(element, std::begin(kBlockElements), std::end(kBlockElements)))
    {
        if (raw.empty() || raw.back() != '\n')
        {
            raw += '\n';
        }
    }
    else if (std::strcmp(reinterpret_cast<const char*>(element.name), "td") == 0 ||
             std::strcmp(reinterpret_cast<const char*>(element.name), "th") == 0)
    {
        raw += ' ';
    }
}

// The text of the tree below `root` in document order, with the boundaries
// of its elements; stops once `limit` bytes are gathered. A loop rather than
// recursion: the depth of the tree is the server's.
std::string RawText(const xmlNode* root, std::size_t limit)
{
    std::string raw;
    const xmlNode* node = root ? root->children : nullptr;
    while (node != nullptr && raw.size() < limit)
    {
        bool descend = false;
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
        {
            AppendContent(*node, raw);
        }
        else if (node->type == XML_ELEMENT_NODE &&
                 !IsOneOf(*node, std::begin(kSkippedElements), std::end(kSkippedElements)))
        {
            if (std::strcmp(reinterpret_cast<const char*>(node->name), "br") == 0)
            {
                raw += '\n';
            }
            AppendBoundary(*node, raw);
            descend = node->children != nullptr;
            if (!descend)
            {
                AppendBoundary(*node, raw);
            }
        }
        if (descend)
        {
            node = node->children;
            continue;
        }
        // On to the next sibling, closing the elements left on the way up.
        while (node != nullptr && node != root && node->next == nullptr)
        {
            node = node->parent;
            if (node != nullptr && node != root && node->type == XML_ELEMENT_NODE)
            {
                AppendBoundary(*node, raw);
            }
        }
        node = node == nullptr || node == root ? nullptr : node->next;
    }
    return raw;
}

// The first title element's text, blanks collapsed and trimmed.
std::string TitleOf(const xmlNode* root)
{
    std::vector<const xmlNode*> pending = {root};
    while (!pending.empty())
    {
        const xmlNode* node = pending.back();
        pending.pop_back();
        if (node->type == XML_ELEMENT_NODE &&
            std::strcmp(reinterpret_cast<const char*>(node->name), "title") == 0)
        {
            std::string text;
            for (const xmlNode* child = node->children; child != nullptr; child = child->next)
            {
                AppendContent(*child, text);
            }
            std::string title;
            bool blank = false;
            for (const char c : text)
            {
                if (std::isspace(static_cast<unsigned char>(c)))
                {
                    blank = !title.empty();
                    continue;
                }
                if (blank)
                {
                    title += ' ';
                    blank = false;
                }
                title += c;
            }
            return title;
        }
        // Children in reverse, so that the first is taken first.
        std::vector<const xmlNode*> children;
        for (const xmlNode* child = node->children; child != nullptr; child = child->next)
        {
            children.push_back(child);
        }
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return std::string();
}

// Blanks collapsed into one space, no blank at a line's ends, no empty
// line at the ends and never two in a row.
std::string Tidy(const std::string& raw)
{
    std::string out;
    bool blank = false;
    int newlines = 0;
    for (const char c : raw)
    {
        if (c == '\n')
        {
            blank = false;
            newlines = out.empty() ? 0 : std::min(newlines + 1, 2);
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            blank = newlines == 0 && !out.empty();
            continue;
        }
        if (newlines > 0)
        {
            out.append(static_cast<std::size_t>(newlines), '\n');
            newlines = 0;
        }
        else if (blank)
        {
            out += ' ';
        }
        blank = false;
        out += c;
    }
    return out;
}

// `text` cut to at most `limit` bytes, at the start of a UTF-8 character.
void CutAtCharacter(std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
    {
        return;
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    {
        --end;
    }
    text.resize(end);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    {
        text.pop_back();
    }
}

}  // namespace

AdPageText AdPageText::Read(const std::string& html)
{
    AdPageText page;
    const Document document = ParsePage(html);
    if (!document)
    {
        return page;
    }
    const xmlNode* root = reinterpret_cast<const xmlNode*>(document.get());
    page.title = TitleOf(root);
    CutAtCharacter(page.title, kMaximumText);
    page.text = Tidy(RawText(root, 2 * kMaximumText));
    CutAtCharacter(page.text, kMaximumText);
    return page;
}

}  // namespace klgui
