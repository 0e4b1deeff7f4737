/*
 * Turns the partner's key commands into injected key events. Characters are looked up in the
 * unicode key map, which gives a key combination to press, and virtual keys go through the key
 * code table. Until some map build has finished, waiting items are kept in one buffer;
 * UnicodeKeyMapDidInitialize, called through the factory's observer, then sends them through the
 * same two receiving methods. The recursive m_mutex covers the injector, the buffer and the flags,
 * while m_mapMutex covers only the map pointer.
 */
#include "codec/keyboard/Keyboard.h"

#include "codec/keyboard/KeyCodeMap.h"
#include "codec/keyboard/UnicodeKeyMap.h"
#include "core/logging/Logging.h"

namespace klshared
{

std::shared_ptr<Keyboard> Keyboard::Create(std::shared_ptr<KeySender> keySender,
                                           std::shared_ptr<klplatform::KeyEventPoster> poster,
                                           bool promptUserIfCombinationsShouldBeSent)
{
    std::shared_ptr<Keyboard> keyboard(new Keyboard(std::move(keySender), std::move(poster),
                                                    promptUserIfCombinationsShouldBeSent));
    // Registered here and not in the constructor, because the weak pointer needs an existing
    // shared owner. A strong pointer in the factory's list would keep the keyboard alive, so its
    // destructor would not run and remove the observer.
    keyboard->m_finishedObserver = UnicodeKeyMapFactory::Instance().AddFinishedObserver(
        [weak = std::weak_ptr<Keyboard>(keyboard)]
        {
            if (const auto self = weak.lock())
            {
                self->UnicodeKeyMapDidInitialize();
            }
        });
    return keyboard;
}

Keyboard::Keyboard(std::shared_ptr<KeySender> keySender,
                   std::shared_ptr<klplatform::KeyEventPoster> poster, bool prompt)
    : m_keySender(std::move(keySender)),
      m_keyInjector(std::move(poster)),
      m_promptUserIfCombinationsShouldBeSent(prompt)
{
}

Keyboard::~Keyboard()
{
    UnicodeKeyMapFactory::Instance().RemoveFinishedObserver(m_finishedObserver);
}

UnicodeKeyMap& Keyboard::GetUnicodeKeyMap()
{
    {
        std::lock_guard<std::mutex> lock(m_mapMutex);
        if (m_internalUnicodeKeyMap)
        {
            return *m_internalUnicodeKeyMap;
        }
    }
    // Made without any lock held: loading layouts must not wait while
    // another thread waits for this keyboard. Of two made at once, the
    // first one kept wins.
    std::unique_ptr<UnicodeKeyMap> made = UnicodeKeyMapFactory::Instance().NewUnicodeKeyMap();
    std::lock_guard<std::mutex> lock(m_mapMutex);
    if (!m_internalUnicodeKeyMap)
    {
        m_internalUnicodeKeyMap = std::move(made);
    }
    // The reference stays valid after the unlock, because the pointer is set once and then kept
    // until the keyboard goes.
    return *m_internalUnicodeKeyMap;
}

bool Keyboard::GetPromptUserIfCombinationsShouldBeSent() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_promptUserIfCombinationsShouldBeSent;
}

void Keyboard::SetPromptUserIfCombinationsShouldBeSent(bool prompt)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_promptUserIfCombinationsShouldBeSent = prompt;
}

void Keyboard::ReceivedVirtualKeyCommand(const KeyboardVirtualKeyCommand& command)
{
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    if (!m_unicodeKeyMapDidInitialize)
    {
        // Virtual keys wait although they need no map, so that they keep their place among the
        // characters that wait.
        m_bufferedUnicodes.emplace_back(command);
        lock.unlock();
        // Making the map starts its first build.
        GetUnicodeKeyMap();
        return;
    }
    const KeyCodeMap& table = KeyCodeMap::Instance();
    if (!table.HasVirtualKey(command.virtualKey, command.extendedFlag))
    {
        // Key code 0 is a real key ("A"): a key without a row is not posted.
        klhelper::Log(klhelper::LogFormat(L"Keyboard: virtual key %1% (extended %2%) has no key "
                                          L"code, dropped") %
                          command.virtualKey % command.extendedFlag,
                      klhelper::LogLevelWarning);
        return;
    }
    const std::uint16_t keyCode =
        table.KeyCodeForVirtualKey(command.virtualKey, command.extendedFlag);
    m_keyInjector.BeginTransaction();
    m_keyInjector.PostKeyCode(keyCode, command.isKeyDown);
    m_keyInjector.EndTransaction();
}

void Keyboard::ReceivedUnicode(std::uint16_t unicode)
{
    bool needMap = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // m_mapMutex is taken inside m_mutex here. GetUnicodeKeyMap takes it without asking for
        // m_mutex while holding it, so the two locks keep one order.
        std::unique_lock<std::mutex> mapLock(m_mapMutex);
        UnicodeKeyMap* map = m_internalUnicodeKeyMap.get();
        mapLock.unlock();
        m_keyInjector.BeginTransaction();
        std::optional<UnicodeKeyMapEntry> entry;
        if (map != nullptr)
        {
            entry = map->MappingForUnicode(unicode);
        }
        std::optional<KeyCombination> combination;
        if (entry)
        {
            combination = entry->FirstCombination();
        }
        if (combination)
        {
            m_keyInjector.PerformKeyCombination(*combination);
        }
        else if (m_unicodeKeyMapDidInitialize)
        {
            // The layout has no key for this character, or this keyboard has no map yet although
            // another map's build has finished, so the character is sent as itself.
            m_keyInjector.PostUnicode(unicode);
        }
        else
        {
            m_bufferedUnicodes.emplace_back(unicode);
        }
        m_keyInjector.EndTransaction();
        // Only noted here: making the map builds a whole table and can start a replay, so it waits
        // until this scope has let go of its lock.
        needMap = map == nullptr;
    }
    if (needMap)
    {
        GetUnicodeKeyMap();
    }
}

void Keyboard::UnicodeKeyMapDidInitialize()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Set before the replay, since ReceivedVirtualKeyCommand would otherwise put its items back
    // into the buffer. Later builds call this again and normally find the buffer empty.
    m_unicodeKeyMapDidInitialize = true;
    std::vector<BufferedItem> buffered;
    buffered.swap(m_bufferedUnicodes);
    for (const BufferedItem& item : buffered)
    {
        if (const auto* unicode = std::get_if<std::uint16_t>(&item))
        {
            ReceivedUnicode(*unicode);
        }
        else
        {
            ReceivedVirtualKeyCommand(std::get<KeyboardVirtualKeyCommand>(item));
        }
    }
}

void Keyboard::ResetKeyboard()
{
    // Under the keyboard's lock: the injector is used by one thread at a
    // time, and a replay may be running on a building thread.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Only releases are posted, so this does not press a modifier that was not held.
    m_keyInjector.BeginTransaction();
    for (const std::uint16_t keyCode : {56, 58, 59, 55})
    {
        m_keyInjector.PostKeyCode(keyCode, false);
    }
    m_keyInjector.EndTransaction();
}

}  // namespace klshared
