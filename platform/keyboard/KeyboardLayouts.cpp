#include "platform/keyboard/KeyboardLayouts.h"

#include <vector>

namespace klplatform
{

const char* const kUSKeyboardLayoutId = "com.apple.keylayout.US";
const char* const kISOKeyboardLayoutId = "com.apple.keylayout.British";

namespace
{

constexpr std::uint32_t kShiftState = 0x02;
constexpr std::uint32_t kOptionState = 0x08;
constexpr std::uint32_t kControlState = 0x10;

// Dead-key states of the Option dead keys.
enum DeadKey : std::uint32_t
{
    kNoDeadKey = 0,
    kAcute = 1,
    kGrave = 2,
    kCircumflex = 3,
    kUmlaut = 4,
    kTilde = 5
};

// One character key: what it writes without modifiers, with Shift, with
// Option and with Shift and Option (0: nothing), and the dead key Option
// makes of it.
struct KeyRow
{
    std::uint16_t keyCode;
    char16_t plain;
    char16_t shift;
    char16_t option;
    char16_t shiftOption;
    std::uint32_t optionDeadKey;
};

const KeyRow kUSRows[] = {
    {0, u'a', u'A', u'\u00E5', u'\u00C5', kNoDeadKey},
    {1, u's', u'S', u'\u00DF', 0, kNoDeadKey},
    {2, u'd', u'D', u'\u2202', 0, kNoDeadKey},
    {3, u'f', u'F', u'\u0192', 0, kNoDeadKey},
    {4, u'h', u'H', u'\u02D9', 0, kNoDeadKey},
    {5, u'g', u'G', u'\u00A9', 0, kNoDeadKey},
    {6, u'z', u'Z', u'\u03A9', 0, kNoDeadKey},
    {7, u'x', u'X', u'\u2248', 0, kNoDeadKey},
    {8, u'c', u'C', u'\u00E7', u'\u00C7', kNoDeadKey},
    {9, u'v', u'V', u'\u221A', 0, kNoDeadKey},
    {11, u'b', u'B', u'\u222B', 0, kNoDeadKey},
    {12, u'q', u'Q', u'\u0153', u'\u0152', kNoDeadKey},
    {13, u'w', u'W', u'\u2211', 0, kNoDeadKey},
    {14, u'e', u'E', 0, 0, kAcute},
    {15, u'r', u'R', u'\u00AE', 0, kNoDeadKey},
    {16, u'y', u'Y', u'\u00A5', 0, kNoDeadKey},
    {17, u't', u'T', u'\u2020', 0, kNoDeadKey},
    {18, u'1', u'!', u'\u00A1', 0, kNoDeadKey},
    {19, u'2', u'@', u'\u2122', 0, kNoDeadKey},
    {20, u'3', u'#', u'\u00A3', 0, kNoDeadKey},
    {21, u'4', u'$', u'\u00A2', 0, kNoDeadKey},
    {22, u'6', u'^', u'\u00A7', 0, kNoDeadKey},
    {23, u'5', u'%', u'\u221E', 0, kNoDeadKey},
    {24, u'=', u'+', u'\u2260', 0, kNoDeadKey},
    {25, u'9', u'(', u'\u00AA', 0, kNoDeadKey},
    {26, u'7', u'&', u'\u00B6', 0, kNoDeadKey},
    {27, u'-', u'_', u'\u2013', u'\u2014', kNoDeadKey},
    {28, u'8', u'*', u'\u2022', 0, kNoDeadKey},
    {29, u'0', u')', u'\u00BA', 0, kNoDeadKey},
    {30, u']', u'}', u'\u2018', u'\u2019', kNoDeadKey},
    {31, u'o', u'O', u'\u00F8', u'\u00D8', kNoDeadKey},
    {32, u'u', u'U', 0, 0, kUmlaut},
    {33, u'[', u'{', u'\u201C', u'\u201D', kNoDeadKey},
    {34, u'i', u'I', 0, 0, kCircumflex},
    {35, u'p', u'P', u'\u03C0', 0, kNoDeadKey},
    {37, u'l', u'L', u'\u00AC', 0, kNoDeadKey},
    {38, u'j', u'J', u'\u2206', 0, kNoDeadKey},
    {39, u'\'', u'"', u'\u00E6', u'\u00C6', kNoDeadKey},
    {40, u'k', u'K', u'\u02DA', 0, kNoDeadKey},
    {41, u';', u':', u'\u2026', 0, kNoDeadKey},
    {42, u'\\', u'|', u'\u00AB', u'\u00BB', kNoDeadKey},
    {43, u',', u'<', u'\u2264', 0, kNoDeadKey},
    {44, u'/', u'?', u'\u00F7', u'\u00BF', kNoDeadKey},
    {45, u'n', u'N', 0, 0, kTilde},
    {46, u'm', u'M', u'\u00B5', 0, kNoDeadKey},
    {47, u'.', u'>', u'\u2265', 0, kNoDeadKey},
    {49, u' ', u' ', u'\u00A0', u'\u00A0', kNoDeadKey},
    {50, u'`', u'~', 0, 0, kGrave},
    {65, u'.', u'.', u'.', u'.', kNoDeadKey},
    {67, u'*', u'*', u'*', u'*', kNoDeadKey},
    {69, u'+', u'+', u'+', u'+', kNoDeadKey},
    {71, u'\x1B', u'\x1B', u'\x1B', u'\x1B', kNoDeadKey},
    {75, u'/', u'/', u'/', u'/', kNoDeadKey},
    {76, u'\x03', u'\x03', u'\x03', u'\x03', kNoDeadKey},
    {78, u'-', u'-', u'-', u'-', kNoDeadKey},
    {81, u'=', u'=', u'=', u'=', kNoDeadKey},
    {82, u'0', u'0', u'0', u'0', kNoDeadKey},
    {83, u'1', u'1', u'1', u'1', kNoDeadKey},
    {84, u'2', u'2', u'2', u'2', kNoDeadKey},
    {85, u'3', u'3', u'3', u'3', kNoDeadKey},
    {86, u'4', u'4', u'4', u'4', kNoDeadKey},
    {87, u'5', u'5', u'5', u'5', kNoDeadKey},
    {88, u'6', u'6', u'6', u'6', kNoDeadKey},
    {89, u'7', u'7', u'7', u'7', kNoDeadKey},
    {91, u'8', u'8', u'8', u'8', kNoDeadKey},
    {92, u'9', u'9', u'9', u'9', kNoDeadKey},
};

// The ISO layout's extra key: the section sign alone (also Option-6), the
// tilde with Shift (also on the key of the grave accent) and the plus-minus
// sign with Option, which no other key writes.
const KeyRow kISOExtraRow = {10, u'\u00A7', u'~', u'\u00B1', 0, kNoDeadKey};

struct Composition
{
    std::uint32_t deadKey;
    char16_t base;
    char16_t composed;
};

const Composition kCompositions[] = {
    {kAcute, u'a', u'\u00E1'},      {kAcute, u'e', u'\u00E9'},      {kAcute, u'i', u'\u00ED'},
    {kAcute, u'o', u'\u00F3'},      {kAcute, u'u', u'\u00FA'},      {kAcute, u'A', u'\u00C1'},
    {kAcute, u'E', u'\u00C9'},      {kAcute, u'I', u'\u00CD'},      {kAcute, u'O', u'\u00D3'},
    {kAcute, u'U', u'\u00DA'},      {kGrave, u'a', u'\u00E0'},      {kGrave, u'e', u'\u00E8'},
    {kGrave, u'i', u'\u00EC'},      {kGrave, u'o', u'\u00F2'},      {kGrave, u'u', u'\u00F9'},
    {kGrave, u'A', u'\u00C0'},      {kGrave, u'E', u'\u00C8'},      {kGrave, u'I', u'\u00CC'},
    {kGrave, u'O', u'\u00D2'},      {kGrave, u'U', u'\u00D9'},      {kCircumflex, u'a', u'\u00E2'},
    {kCircumflex, u'e', u'\u00EA'}, {kCircumflex, u'i', u'\u00EE'}, {kCircumflex, u'o', u'\u00F4'},
    {kCircumflex, u'u', u'\u00FB'}, {kCircumflex, u'A', u'\u00C2'}, {kCircumflex, u'E', u'\u00CA'},
    {kCircumflex, u'I', u'\u00CE'}, {kCircumflex, u'O', u'\u00D4'}, {kCircumflex, u'U', u'\u00DB'},
    {kUmlaut, u'a', u'\u00E4'},     {kUmlaut, u'e', u'\u00EB'},     {kUmlaut, u'i', u'\u00EF'},
    {kUmlaut, u'o', u'\u00F6'},     {kUmlaut, u'u', u'\u00FC'},     {kUmlaut, u'y', u'\u00FF'},
    {kUmlaut, u'A', u'\u00C4'},     {kUmlaut, u'E', u'\u00CB'},     {kUmlaut, u'I', u'\u00CF'},
    {kUmlaut, u'O', u'\u00D6'},     {kUmlaut, u'U', u'\u00DC'},     {kUmlaut, u'Y', u'\u0178'},
    {kTilde, u'a', u'\u00E3'},      {kTilde, u'n', u'\u00F1'},      {kTilde, u'o', u'\u00F5'},
    {kTilde, u'A', u'\u00C3'},      {kTilde, u'N', u'\u00D1'},      {kTilde, u'O', u'\u00D5'},
};

// The spacing form of each accent: what a dead key writes on its own.
char16_t SpacingAccent(std::uint32_t deadKey)
{
    switch (deadKey)
    {
        case kAcute:
            return u'\u00B4';
        case kGrave:
            return u'`';
        case kCircumflex:
            return u'\u02C6';
        case kUmlaut:
            return u'\u00A8';
        case kTilde:
            return u'\u02DC';
        default:
            return 0;
    }
}

}  // namespace

class KeyboardLayoutData
{
public:
    KeyboardLayoutData(std::string name, bool withExtraKey) : m_name(std::move(name))
    {
        for (const KeyRow& row : kUSRows)
        {
            m_rows[row.keyCode] = row;
        }
        if (withExtraKey)
        {
            m_rows[kISOExtraRow.keyCode] = kISOExtraRow;
        }
    }

    const KeyRow* Find(std::uint16_t keyCode) const
    {
        const auto found = m_rows.find(keyCode);
        return found == m_rows.end() ? nullptr : &found->second;
    }

    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
    std::map<std::uint16_t, KeyRow> m_rows;
};

namespace
{
const KeyboardLayoutData& USLayout()
{
    static const KeyboardLayoutData layout("U.S.", false);
    return layout;
}

const KeyboardLayoutData& ISOLayout()
{
    static const KeyboardLayoutData layout("British", true);
    return layout;
}

char16_t Compose(std::uint32_t deadKey, char16_t base)
{
    for (const Composition& composition : kCompositions)
    {
        if (composition.deadKey == deadKey && composition.base == base)
        {
            return composition.composed;
        }
    }
    return 0;
}
}  // namespace

const KeyboardLayoutData* FindKeyboardLayout(const std::string& inputSourceId)
{
    if (inputSourceId == kUSKeyboardLayoutId)
    {
        return &USLayout();
    }
    if (inputSourceId == kISOKeyboardLayoutId)
    {
        return &ISOLayout();
    }
    return nullptr;
}

std::string KeyboardLayoutName(const KeyboardLayoutData& layout)
{
    return layout.Name();
}

bool TranslateKey(const KeyboardLayoutData* layout, std::uint16_t keyCode,
                  std::uint32_t modifierState, bool deadKeyProcessing, std::uint32_t& deadKeyState,
                  std::u16string& output)
{
    output.clear();
    if (layout == nullptr)
    {
        return false;
    }
    const KeyRow* row = layout->Find(keyCode);
    if (row == nullptr)
    {
        return true;
    }
    const bool shift = (modifierState & kShiftState) != 0;
    const bool option = (modifierState & kOptionState) != 0;
    char16_t character = 0;
    std::uint32_t deadKey = kNoDeadKey;
    if ((modifierState & kControlState) != 0)
    {
        // Control makes control characters of the letters and leaves the
        // other keys as they are without Option.
        if (row->plain >= u'a' && row->plain <= u'z')
        {
            character = static_cast<char16_t>(row->plain - 0x60);
        }
        else
        {
            character = shift ? row->shift : row->plain;
        }
    }
    else if (option)
    {
        deadKey = shift ? kNoDeadKey : row->optionDeadKey;
        character = shift ? row->shiftOption : row->option;
    }
    else
    {
        character = shift ? row->shift : row->plain;
    }

    const std::uint32_t pending = deadKeyState;
    if (deadKey != kNoDeadKey)
    {
        if (deadKeyProcessing && pending == kNoDeadKey)
        {
            deadKeyState = deadKey;
            return true;
        }
        character = SpacingAccent(deadKey);
    }
    if (deadKeyProcessing)
    {
        deadKeyState = kNoDeadKey;
    }
    if (pending != kNoDeadKey && SpacingAccent(pending) != 0)
    {
        if (character == u' ')
        {
            output.push_back(SpacingAccent(pending));
            return true;
        }
        const char16_t composed = Compose(pending, character);
        if (composed != 0)
        {
            output.push_back(composed);
            return true;
        }
        output.push_back(SpacingAccent(pending));
    }
    if (character != 0)
    {
        output.push_back(character);
    }
    return true;
}

KeyboardLayoutSelection& KeyboardLayoutSelection::Instance()
{
    static KeyboardLayoutSelection selection;
    return selection;
}

std::string KeyboardLayoutSelection::CurrentLayoutId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_layoutId;
}

void KeyboardLayoutSelection::SelectLayout(const std::string& inputSourceId)
{
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_layoutId = inputSourceId;
        for (const auto& entry : m_observers)
        {
            observers.push_back(entry.second);
        }
    }
    for (const auto& observer : observers)
    {
        observer();
    }
}

PhysicalKeyboardType KeyboardLayoutSelection::GetPhysicalType() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_type;
}

void KeyboardLayoutSelection::SetPhysicalType(PhysicalKeyboardType type)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_type = type;
}

KeyboardLayoutSelection::ObserverId KeyboardLayoutSelection::AddObserver(
    std::function<void()> observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observers[++m_lastId] = std::move(observer);
    return m_lastId;
}

void KeyboardLayoutSelection::RemoveObserver(ObserverId id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observers.erase(id);
}

}  // namespace klplatform
