#include "gui/widgets/shared/ChatShownText.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "core/text/TextConversion.h"

namespace klgui
{
namespace
{

constexpr wchar_t kLeftToRightEmbedding = L'\u202A';
constexpr wchar_t kRightToLeftEmbedding = L'\u202B';
constexpr wchar_t kPopDirectionalFormatting = L'\u202C';
constexpr wchar_t kLeftToRightOverride = L'\u202D';
constexpr wchar_t kRightToLeftOverride = L'\u202E';
constexpr wchar_t kLeftToRightIsolate = L'\u2066';
constexpr wchar_t kRightToLeftIsolate = L'\u2067';
constexpr wchar_t kFirstStrongIsolate = L'\u2068';
constexpr wchar_t kPopDirectionalIsolate = L'\u2069';

bool IsDirectionalControl(wchar_t character)
{
    return (character >= kLeftToRightEmbedding && character <= kRightToLeftOverride) ||
           (character >= kLeftToRightIsolate && character <= kPopDirectionalIsolate);
}

// The characters of bidirectional class B: each ends a paragraph.
bool IsParagraphSeparator(wchar_t character)
{
    return character == L'\n' || character == L'\r' || character == L'\u001C' ||
           character == L'\u001D' || character == L'\u001E' || character == L'\u0085' ||
           character == L'\u2029';
}

enum class Opened
{
    Embedding,
    Isolate
};

// Closes what is open, innermost first.
void CloseAll(std::vector<Opened>& open, std::wstring& out)
{
    for (auto it = open.rbegin(); it != open.rend(); ++it)
    {
        out += *it == Opened::Embedding ? kPopDirectionalFormatting : kPopDirectionalIsolate;
    }
    open.clear();
}

}  // namespace

std::wstring CutChatLine(const std::wstring& line)
{
    if (line.size() <= kMaxShownChatLineCharacters)
    {
        return line;
    }
    std::wstring cut = line.substr(0, kMaxShownChatLineCharacters);
    cut += kChatCutMark;
    return cut;
}

std::wstring IsolateDirectionalControls(const std::wstring& piece)
{
    if (std::none_of(piece.begin(), piece.end(), IsDirectionalControl))
    {
        return piece;
    }
    std::wstring out(1, kFirstStrongIsolate);
    std::vector<Opened> open;
    for (const wchar_t character : piece)
    {
        switch (character)
        {
            case kLeftToRightEmbedding:
            case kRightToLeftEmbedding:
            case kLeftToRightOverride:
            case kRightToLeftOverride:
                open.push_back(Opened::Embedding);
                break;
            case kPopDirectionalFormatting:
                // Inside an isolate a pop of no embedding of its own does
                // nothing: kept as it was.
                if (!open.empty() && open.back() == Opened::Embedding)
                {
                    open.pop_back();
                }
                break;
            case kLeftToRightIsolate:
            case kRightToLeftIsolate:
            case kFirstStrongIsolate:
                open.push_back(Opened::Isolate);
                break;
            case kPopDirectionalIsolate:
            {
                const auto isolate = std::find(open.rbegin(), open.rend(), Opened::Isolate);
                if (isolate == open.rend())
                {
                    // It would close the wrapper.
                    continue;
                }
                // As the algorithm does: the embeddings inside the isolate
                // close with it.
                open.erase(std::prev(isolate.base()), open.end());
                break;
            }
            default:
                if (IsParagraphSeparator(character))
                {
                    CloseAll(open, out);
                    out += kPopDirectionalIsolate;
                    out += character;
                    out += kFirstStrongIsolate;
                    continue;
                }
                break;
        }
        out += character;
    }
    CloseAll(open, out);
    out += kPopDirectionalIsolate;
    return out;
}

std::string ShownChatPiece(const std::string& piece)
{
    // Most pieces are short and plain: nothing to convert.
    const bool plain =
        piece.size() <= kMaxShownChatLineCharacters &&
        std::all_of(piece.begin(), piece.end(),
                    [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
    if (plain)
    {
        return piece;
    }
    return klhelper::WStringToUtf8(
        IsolateDirectionalControls(CutChatLine(klhelper::Utf8ToWString(piece))));
}

}  // namespace klgui
