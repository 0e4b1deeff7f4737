/*
 * Builds tables that tell which keys to press for a character, by translating each key of a layout
 * in eight modifier states, alone and after each dead key. A map holds a fixed US table, made in
 * its constructor, and a table for the chosen layout, which a build replaces whenever the layout
 * changes. Builds go through the factory, by default on one worker thread, and share the map's
 * state rather than the map. Each finished build stores its table first and then calls the
 * factory's observers, which lets waiting keyboards replay their input.
 */
#include "codec/keyboard/UnicodeKeyMap.h"

#include <algorithm>
#include <cstdio>

#include "codec/keyboard/KeyCodeMap.h"
#include "core/logging/Logging.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/keyboard/AuthPluginNotices.h"
#include "platform/keyboard/KeyboardLayouts.h"

namespace klshared
{
namespace
{
// The eight modifier states, in the order the tables are built.
const std::uint32_t kModifierStates[] = {
    0,
    kCarbonShiftKey,
    kCarbonOptionKey,
    kCarbonControlKey,
    kCarbonShiftKey | kCarbonOptionKey,
    kCarbonOptionKey | kCarbonControlKey,
    kCarbonShiftKey | kCarbonControlKey,
    kCarbonShiftKey | kCarbonOptionKey | kCarbonControlKey,
};

void LogInfo(const std::wstring& text)
{
    klhelper::Log(text, klhelper::LogLevelInfo);
}

std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

std::string StringForKeyCode(const std::optional<std::uint16_t>& keyCode)
{
    if (!keyCode)
    {
        return "(null)";
    }
    const auto& names = KeyboardDefinitions::VirtualKeyCodeNameMap();
    const auto found = names.find(*keyCode);
    char text[16];
    // Key code 10 prints as 0x0a, but 0 prints as 0000, since # adds no prefix to zero.
    std::snprintf(text, sizeof(text), "%#04x", static_cast<unsigned>(*keyCode));
    return std::string(text) + " (" + (found == names.end() ? "(null)" : found->second) + ")";
}

std::string StringForModifiers(std::uint32_t flags)
{
    std::string text;
    text += (flags & kCarbonShiftKey) != 0 ? "S" : "-";
    text += "|";
    text += (flags & kCarbonControlKey) != 0 ? "C" : "-";
    text += "|";
    text += (flags & kCarbonOptionKey) != 0 ? "O" : "-";
    text += "|";
    text += (flags & kCarbonCmdKey) != 0 ? "C" : "-";
    text += "|";
    text += (flags & kCarbonAlphaLock) != 0 ? "L" : "-";
    return text;
}

void RegisterUnicode(std::uint16_t unicode, std::uint16_t keyCode, std::uint32_t modifierFlags,
                     std::optional<std::uint16_t> deadKeyCode, std::uint32_t deadKeyModifierFlags,
                     UnicodeMappings& mappings)
{
    // Also drops 0, with which UnicodeForKeyCode reports that there is no single character.
    if (unicode < 32)
    {
        return;
    }
    auto found = mappings.find(unicode);
    if (found == mappings.end())
    {
        found = mappings.emplace(unicode, UnicodeKeyMapEntry(unicode)).first;
    }
    KeyCombination combination;
    combination.keyCode = keyCode;
    combination.deadKeyCode = deadKeyCode;
    combination.modifierFlags = modifierFlags;
    combination.deadKeyModifierFlags = deadKeyModifierFlags;
    found->second.AddKeyCombination(combination);
}

int CompareNumbers(std::uint32_t a, std::uint32_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}
}  // namespace

// An absent key code comes before a present one, so a plain combination sorts ahead of one with a
// dead key. Key code 10 goes behind the others: 10 against 50 gives 1, and 50 against 10 gives -1.
int CompareKeyCodes(const std::optional<std::uint16_t>& a, const std::optional<std::uint16_t>& b)
{
    if (!a || !b)
    {
        return a ? 1 : (b ? -1 : 0);
    }
    // The extra ISO key is a last resort: after every other key.
    if (*a == 10)
    {
        return 1;
    }
    if (*b == 10)
    {
        return -1;
    }
    return CompareNumbers(*a, *b);
}

// This order decides which combination FirstCombination picks, smallest first. CopyMappings gives
// plain combinations dead-key modifiers 0 and no dead key, so they come before every dead-key
// sequence. Among the plain ones the lower modifier value wins, so an unmodified key beats a
// modified one.
int KeyCombination::Compare(const KeyCombination& other) const
{
    if (const int order = CompareNumbers(deadKeyModifierFlags, other.deadKeyModifierFlags))
    {
        return order;
    }
    if (const int order = CompareKeyCodes(deadKeyCode, other.deadKeyCode))
    {
        return order;
    }
    if (const int order = CompareNumbers(modifierFlags, other.modifierFlags))
    {
        return order;
    }
    return CompareKeyCodes(keyCode, other.keyCode);
}

std::string KeyCombination::Description() const
{
    return "KeyCombination keyCode:'" + StringForKeyCode(keyCode) + "' deadKeyCode:'" +
           StringForKeyCode(deadKeyCode) + "' modifiers:'" + StringForModifiers(modifierFlags) +
           "' deadKeyModifiers:'" + StringForModifiers(deadKeyModifierFlags) + "'";
}

// Shift and Option together give 0xA0000, in the same bits as LocalKeyEvent::modifierFlags. Bits
// not listed here are dropped.
std::uint32_t CarbonFlagsToEventFlags(std::uint32_t carbonFlags)
{
    std::uint32_t flags = 0;
    flags |= (carbonFlags & kCarbonShiftKey) != 0 ? 0x20000u : 0u;
    flags |= (carbonFlags & kCarbonControlKey) != 0 ? 0x40000u : 0u;
    flags |= (carbonFlags & kCarbonOptionKey) != 0 ? 0x80000u : 0u;
    flags |= (carbonFlags & kCarbonCmdKey) != 0 ? 0x100000u : 0u;
    flags |= (carbonFlags & kCarbonAlphaLock) != 0 ? 0x10000u : 0u;
    return flags;
}

// Thins out the list while CopyMappings adds combinations, starting with the unmodified state.
// What is already there is not removed, so the order of adding matters. Only combinations with the
// same final key are compared; a different key is added regardless.
void UnicodeKeyMapEntry::AddKeyCombination(const KeyCombination& added)
{
    for (const KeyCombination& existing : m_combinations)
    {
        if (CompareKeyCodes(existing.keyCode, added.keyCode) != 0)
        {
            continue;
        }
        const bool sameDeadKey = CompareKeyCodes(existing.deadKeyCode, added.deadKeyCode) == 0;
        const bool sameModifiers = existing.modifierFlags == added.modifierFlags;
        const bool bothDead = existing.deadKeyCode && added.deadKeyCode;
        // The same key gives the same character in another modifier state, as the space key does
        // with and without Shift. The earlier state stays.
        if (sameDeadKey && existing.deadKeyModifierFlags == added.deadKeyModifierFlags &&
            !sameModifiers)
        {
            return;
        }
        // At most one of the two uses a dead key. The one already there stays, which also stops an
        // exact repeat of a plain combination.
        if (sameModifiers && !bothDead)
        {
            return;
        }
        // For one dead key, a new dead-key state is added only if it contains all the modifiers of
        // the old one. After Shift, Option alone is dropped, because Shift & ~Option is not 0,
        // while Shift with Option is added.
        if (sameModifiers && sameDeadKey && bothDead &&
            (existing.deadKeyModifierFlags & ~added.deadKeyModifierFlags) != 0)
        {
            return;
        }
    }
    m_combinations.push_back(added);
}

std::optional<KeyCombination> UnicodeKeyMapEntry::FirstCombination() const
{
    if (m_combinations.empty())
    {
        return std::nullopt;
    }
    return *std::min_element(m_combinations.begin(), m_combinations.end(),
                             [](const KeyCombination& a, const KeyCombination& b)
                             { return a.Compare(b) < 0; });
}

// The tables and layouts, shared with the builds still queued or running so
// that a map may go while one of its builds waits.
struct UnicodeKeyMap::State
{
    // Hands out a shared reference, so a lookup can finish on the old table while a build puts a
    // new one in place.
    std::shared_ptr<const UnicodeMappings> Mappings() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return mappings;
    }

    mutable std::mutex mutex;
    // Null until the first table has been stored. A stored table is not changed, only replaced as
    // a whole.
    std::shared_ptr<const UnicodeMappings> mappings;
    // Set in the constructor and then left alone, so MappingForString reads it without the lock.
    std::shared_ptr<const UnicodeMappings> defaultMappings;
    // Not owned. A queued build holds such a pointer too, so the layout data must outlive the
    // builds that use it.
    const klplatform::KeyboardLayoutData* keyboardLayout = nullptr;
    const klplatform::KeyboardLayoutData* defaultKeyboardLayout = nullptr;
    // Whether a layout was chosen at all (a chosen id may name no layout).
    bool layoutChosen = false;
};

namespace
{
const klplatform::KeyboardLayoutData* LoadLayout(const std::string& inputSourceId)
{
    const klplatform::KeyboardLayoutData* layout = klplatform::FindKeyboardLayout(inputSourceId);
    if (layout != nullptr)
    {
        LogInfo(L"UnicodeKeyMap: " + Widen(klplatform::KeyboardLayoutName(*layout)));
    }
    return layout;
}
}  // namespace

UnicodeKeyMap::UnicodeKeyMap() : m_state(std::make_shared<State>())
{
    LogInfo(L"UnicodeKeyMap: instance created.");
    // The US table is built right here on the calling thread, so it is ready as soon as the map
    // exists, while the user's layout may still be building.
    m_state->defaultKeyboardLayout = LoadLayout(klplatform::kUSKeyboardLayoutId);
    m_state->defaultMappings =
        std::make_shared<const UnicodeMappings>(CopyMappings(m_state->defaultKeyboardLayout));
    const std::weak_ptr<State> weak = m_state;
    if (!klplatform::IsRunningInSystemAccount())
    {
        m_layoutObserver = klplatform::KeyboardLayoutSelection::Instance().AddObserver(
            [weak]
            {
                if (const auto state = weak.lock())
                {
                    KeyboardLayoutChanged(state);
                }
            });
        KeyboardLayoutChanged(m_state);
        return;
    }
    // At the login window only the authorisation plug-in knows the layout
    // the user chose there.
    m_authPluginObserver = klplatform::AuthPluginNotices::Instance().AddObserver(
        klplatform::kAuthPluginKeyboardLayoutChangedNotification,
        [weak](const klplatform::AuthPluginNotices::UserInfo& userInfo)
        {
            const auto state = weak.lock();
            if (!state)
            {
                return;
            }
            const auto id = userInfo.find(klplatform::kAuthPluginKeyboardLayoutInputSourceIdKey);
            AuthPluginKeyboardLayoutChanged(state,
                                            id == userInfo.end() ? std::string() : id->second);
        });
    // The observer is in place before the request, so even an immediate answer is received.
    klplatform::AuthPluginNotices::Instance().Post(
        klplatform::kAuthPluginKeyboardLayoutRequestNotification);
    // If no usable answer has come after two seconds, the current selection is loaded. The
    // observer stays, so a later answer still replaces it.
    UnicodeKeyMapFactory::Instance().RunAfter(
        std::chrono::seconds(2),
        [weak]
        {
            const auto state = weak.lock();
            if (!state)
            {
                return;
            }
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                // The lock ends with the enclosing block, because KeyboardLayoutChanged leads to
                // ReloadAndBuild, which takes the same non-recursive mutex.
                if (state->layoutChosen)
                {
                    return;
                }
            }
            LogInfo(
                L"UnicodeKeyMap: auth plugin isn't responding, loading default keyboard layout");
            KeyboardLayoutChanged(state);
        });
}

// Builds both tables on the calling thread for one fixed layout. It registers no observer, so it
// does not follow layout changes, and it does not call PostFinished.
UnicodeKeyMap::UnicodeKeyMap(const std::string& inputSourceId) : m_state(std::make_shared<State>())
{
    LogInfo(L"UnicodeKeyMap: instance created.");
    m_state->defaultKeyboardLayout = LoadLayout(klplatform::kUSKeyboardLayoutId);
    m_state->defaultMappings =
        std::make_shared<const UnicodeMappings>(CopyMappings(m_state->defaultKeyboardLayout));
    m_state->keyboardLayout = LoadLayout(inputSourceId);
    m_state->mappings =
        std::make_shared<const UnicodeMappings>(CopyMappings(m_state->keyboardLayout));
}

UnicodeKeyMap::~UnicodeKeyMap()
{
    if (m_layoutObserver != 0)
    {
        klplatform::KeyboardLayoutSelection::Instance().RemoveObserver(m_layoutObserver);
    }
    if (m_authPluginObserver != 0)
    {
        klplatform::AuthPluginNotices::Instance().RemoveObserver(m_authPluginObserver);
    }
}

void UnicodeKeyMap::KeyboardLayoutChanged(const std::shared_ptr<State>& state)
{
    const std::string id = klplatform::KeyboardLayoutSelection::Instance().CurrentLayoutId();
    LogInfo(L"UnicodeKeyMap: keyboardLayoutChanged " + Widen(id));
    ReloadAndBuild(state, id);
}

void UnicodeKeyMap::AuthPluginKeyboardLayoutChanged(const std::shared_ptr<State>& state,
                                                    const std::string& inputSourceId)
{
    LogInfo(L"UnicodeKeyMap: received layout from auth plugin:" + Widen(inputSourceId));
    // An answer without an id leaves layoutChosen as it was, so the two-second fallback still
    // applies if nothing was chosen before.
    if (!inputSourceId.empty())
    {
        ReloadAndBuild(state, inputSourceId);
    }
}

void UnicodeKeyMap::ReloadAndBuild(const std::shared_ptr<State>& state,
                                   const std::string& inputSourceId)
{
    const klplatform::KeyboardLayoutData* layout = LoadLayout(inputSourceId);
    {
        // Released before RunBuild, because a runner that calls the job at once would lock the
        // same mutex again inside the job.
        std::lock_guard<std::mutex> lock(state->mutex);
        state->keyboardLayout = layout;
        state->layoutChosen = true;
    }
    // The build holds the state, not the map: the map may go first.
    UnicodeKeyMapFactory::Instance().RunBuild(
        [state, layout]
        {
            // Translated without the lock, so lookups go on with the old table meanwhile. The
            // layout is the one captured by this call, even if another has been chosen since.
            auto mappings = std::make_shared<const UnicodeMappings>(CopyMappings(layout));
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->mappings = std::move(mappings);
            }
            // Comes after the table is stored, since the observers may replay characters at once
            // and look them up in it.
            UnicodeKeyMapFactory::Instance().PostFinished();
            LogInfo(L"UnicodeKeyMap: mappings updated.");
        });
}

std::optional<UnicodeKeyMapEntry> UnicodeKeyMap::MappingForUnicode(std::uint16_t unicode) const
{
    const auto mappings = m_state->Mappings();
    if (!mappings)
    {
        return std::nullopt;
    }
    const auto found = mappings->find(unicode);
    if (found == mappings->end())
    {
        return std::nullopt;
    }
    return found->second;
}

std::optional<UnicodeKeyMapEntry> UnicodeKeyMap::MappingForString(const std::u16string& text) const
{
    if (text.size() != 1)
    {
        return std::nullopt;
    }
    const auto found = m_state->defaultMappings->find(text[0]);
    if (found == m_state->defaultMappings->end())
    {
        return std::nullopt;
    }
    return found->second;
}

bool UnicodeKeyMap::HasMappings() const
{
    return m_state->Mappings() != nullptr;
}

const std::vector<std::uint16_t>& UnicodeKeyMap::VirtualKeyCodes()
{
    switch (klplatform::KeyboardLayoutSelection::Instance().GetPhysicalType())
    {
        case klplatform::PhysicalKeyboardType::ISO:
        case klplatform::PhysicalKeyboardType::JIS:
            return KeyboardDefinitions::UnicodeVirtualKeysISO();
        default:
            return KeyboardDefinitions::UnicodeVirtualKeysANSI();
    }
}

// True when the key translates without giving text. That also holds for a key that gives nothing
// at all, so CopyMappings checks the state as well: a dead key leaves it non-zero.
bool UnicodeKeyMap::IsDeadKey(const klplatform::KeyboardLayoutData* layout, std::uint16_t keyCode,
                              std::uint32_t modifierFlags, std::uint32_t* deadKeyState)
{
    if (deadKeyState == nullptr)
    {
        return false;
    }
    std::u16string output;
    // Translation takes the modifiers shifted right by 8 bits: Carbon's Shift, 0x200, becomes 2.
    return klplatform::TranslateKey(layout, keyCode, modifierFlags >> 8, true, *deadKeyState,
                                    output) &&
           output.empty();
}

std::uint16_t UnicodeKeyMap::UnicodeForKeyCode(const klplatform::KeyboardLayoutData* layout,
                                               std::uint16_t keyCode, std::uint32_t modifierFlags,
                                               std::uint32_t deadKeyState)
{
    std::u16string output;
    // A copy, because translation may change the state, and CopyMappings uses the same one for
    // each following character.
    std::uint32_t state = deadKeyState;
    if (!klplatform::TranslateKey(layout, keyCode, modifierFlags >> 8, false, state, output))
    {
        klhelper::Log(klhelper::LogFormat(L"UCKeyTranslate failed for keyCode %1% and deadKeyState "
                                          L"%2%") %
                          keyCode % deadKeyState,
                      klhelper::LogLevelError);
        return output.empty() ? 0 : output[0];
    }
    return output.size() == 1 ? output[0] : 0;
}

UnicodeMappings UnicodeKeyMap::CopyMappings(const klplatform::KeyboardLayoutData* layout)
{
    UnicodeMappings mappings;
    const std::vector<std::uint16_t>& keys = VirtualKeyCodes();
    for (const std::uint32_t deadModifiers : kModifierStates)
    {
        for (const std::uint16_t key : keys)
        {
            // Starts at 0 for each key, so no pending accent carries over from the key before.
            std::uint32_t state = 0;
            if (IsDeadKey(layout, key, deadModifiers, &state))
            {
                if (state == 0)
                {
                    continue;
                }
                // Tries the dead key followed by each key in each state. On the US layout Option+E
                // leaves an acute accent pending and then E gives é (233), stored as key 14
                // without modifiers after dead key 14 with Option.
                for (const std::uint32_t modifiers : kModifierStates)
                {
                    for (const std::uint16_t character : keys)
                    {
                        RegisterUnicode(UnicodeForKeyCode(layout, character, modifiers, state),
                                        character, modifiers, key, deadModifiers, mappings);
                    }
                }
            }
            else
            {
                RegisterUnicode(UnicodeForKeyCode(layout, key, deadModifiers, 0), key,
                                deadModifiers, std::nullopt, 0, mappings);
            }
        }
    }
    return mappings;
}

UnicodeKeyMapFactory& UnicodeKeyMapFactory::Instance()
{
    static UnicodeKeyMapFactory factory;
    return factory;
}

UnicodeKeyMapFactory::~UnicodeKeyMapFactory()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so the worker cannot miss it between its check and its wait. A
        // running job is finished first; jobs still queued are dropped.
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
    {
        m_worker.join();
    }
}

std::unique_ptr<UnicodeKeyMap> UnicodeKeyMapFactory::NewUnicodeKeyMap()
{
    return std::make_unique<UnicodeKeyMap>();
}

void UnicodeKeyMapFactory::SetRunner(Runner runner)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_runner = std::move(runner);
}

void UnicodeKeyMapFactory::RunBuild(Job job)
{
    Runner runner;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        runner = m_runner;
        if (!runner)
        {
            m_jobs.push_back(std::move(job));
            // The thread starts with the first job. It takes the jobs in order, so of several
            // queued builds for one map the last one queued stores its table last.
            if (!m_worker.joinable())
            {
                m_worker = std::thread([this] { WorkerLoop(); });
            }
            m_wake.notify_one();
            return;
        }
    }
    // Called without the mutex: a build run at once ends in PostFinished, which locks it.
    runner(std::move(job));
}

void UnicodeKeyMapFactory::SetDelayedRunner(DelayedRunner runner)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delayedRunner = std::move(runner);
}

void UnicodeKeyMapFactory::RunAfter(std::chrono::milliseconds delay, Job job)
{
    DelayedRunner runner;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        runner = m_delayedRunner;
    }
    if (runner)
    {
        runner(delay, std::move(job));
        return;
    }
    klplatform::MainLoop::Instance().PostDelayed(delay, std::move(job));
}

void UnicodeKeyMapFactory::WorkerLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true)
    {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_stopping)
        {
            return;
        }
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

UnicodeKeyMapFactory::ObserverId UnicodeKeyMapFactory::AddFinishedObserver(
    std::function<void()> observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observers[++m_lastId] = std::move(observer);
    return m_lastId;
}

void UnicodeKeyMapFactory::RemoveFinishedObserver(ObserverId id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observers.erase(id);
}

void UnicodeKeyMapFactory::PostFinished()
{
    // The observers are called from a copy, without the mutex, as a call may drop the last
    // reference to a keyboard, whose destructor then removes its observer. One removed meanwhile
    // may still be called, which Keyboard's weak pointer allows for.
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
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

}  // namespace klshared
