#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace klplatform
{

// The physical key arrangement of the keyboard in use.
enum class PhysicalKeyboardType
{
    ANSI,
    ISO,
    JIS
};

// The input source ids of the layouts this application knows: the US layout
// (with its Option dead keys for acute, grave, circumflex, umlaut and tilde)
// and one ISO layout that also uses the extra key beside the left Shift
// (key code 10).
extern const char* const kUSKeyboardLayoutId;
extern const char* const kISOKeyboardLayoutId;

// One fixed key layout (opaque); see FindKeyboardLayout.
class KeyboardLayoutData;

// The layout of an input source id, or null for an id no layout has.
const KeyboardLayoutData* FindKeyboardLayout(const std::string& inputSourceId);
// The layout's name for logs.
std::string KeyboardLayoutName(const KeyboardLayoutData& layout);

// Translates one key press on a layout, as the platform's key translation:
// `modifierState` holds the modifier flags shifted right by 8 (Shift 0x02,
// Option 0x08, Control 0x10). With dead-key processing on, a dead key from
// state 0 writes nothing and sets `deadKeyState`; a later key clears it and
// writes its composed character. With processing off, `deadKeyState` is only
// read. Answers false (writing nothing) without a layout.
bool TranslateKey(const KeyboardLayoutData* layout, std::uint16_t keyCode,
                  std::uint32_t modifierState, bool deadKeyProcessing, std::uint32_t& deadKeyState,
                  std::u16string& output);

// Which layout is selected and which keyboard is attached; observers hear
// of every change of the selected layout (the platform's notification of a
// changed input source). Any thread; observers are called on the changing
// thread with no lock held.
class KeyboardLayoutSelection
{
public:
    using ObserverId = std::uint64_t;

    static KeyboardLayoutSelection& Instance();

    std::string CurrentLayoutId() const;
    // Selects the layout and tells every observer, also when the id is the
    // same as before.
    void SelectLayout(const std::string& inputSourceId);

    PhysicalKeyboardType GetPhysicalType() const;
    void SetPhysicalType(PhysicalKeyboardType type);

    ObserverId AddObserver(std::function<void()> observer);
    void RemoveObserver(ObserverId id);

private:
    mutable std::mutex m_mutex;
    std::string m_layoutId = kUSKeyboardLayoutId;
    PhysicalKeyboardType m_type = PhysicalKeyboardType::ANSI;
    ObserverId m_lastId = 0;
    std::map<ObserverId, std::function<void()>> m_observers;
};

}  // namespace klplatform
