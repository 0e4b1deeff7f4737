#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/application/windows/views/SegmentedView.h"

namespace klplatform
{

// What a status item shows, read from the model in one piece.
struct StatusItemState
{
    std::int64_t number = 0;
    std::string image;
    // Shown while the item is highlighted; empty for none.
    std::string alternateImage;
    // A template image takes the colours of the status area.
    bool templateImage = false;
    bool enabled = false;
    bool highlightMode = false;
    std::string menuTitle;
    std::vector<std::string> entries;
};

// The application's item in the desktop's status area (the tray): its
// image, the menu it opens, and whether it is enabled and highlights while
// the menu is open. It exists from Create until its last owner lets it go;
// each view shows it meanwhile (the printer as "[status item] N" with its
// lines, the desktop view as a tray icon), and again after each change.
// Choosing an entry of its menu (ChooseEntry, the "status-item" line or a
// click in the tray's menu) hands the entry's title to the menu action.
//
// Threads: setters and getters from any thread (one mutex); views are told
// on the thread that changed the item, outside the mutex; the menu action
// runs on the thread that chooses, outside the mutex, so it may change the
// item. Always owned by a shared pointer (the registry keeps a weak one).
class StatusItem : public std::enable_shared_from_this<StatusItem>
{
public:
    using MenuAction = std::function<void(const std::string& entry)>;

    // A new item with the next number, shown at once (without image or
    // menu, disabled, as a new status item of the desktop is).
    static std::shared_ptr<StatusItem> Create();
    // The items that exist, by number.
    static std::vector<std::shared_ptr<StatusItem>> All();

    ~StatusItem();
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    std::int64_t GetNumber() const { return m_number; }
    void SetImage(const std::string& name, bool templateImage);
    void SetAlternateImage(const std::string& name);
    // The menu the item opens; its titles are read whenever the item is
    // shown, so an owner that changes them calls SetMenu again.
    void SetMenu(std::shared_ptr<HeadlessMenu> menu);
    std::shared_ptr<HeadlessMenu> GetMenu() const;
    void SetMenuAction(MenuAction action);
    void SetEnabled(bool enabled);
    void SetHighlightMode(bool highlightMode);
    StatusItemState GetState() const;

    // The user chose the entry of that title: true after the menu action
    // (if any) ran; false, with the reason, when the item is disabled or
    // its menu has no such entry.
    bool ChooseEntry(const std::string& entry, std::string& why);

    // The printed form: "[status item] N" and these lines.
    std::vector<std::pair<std::string, std::string>> PrintedLines() const;

private:
    struct Token
    {
    };

public:
    StatusItem(Token, std::int64_t number);

private:
    // Tells the views, outside the mutex.
    void Changed();

    const std::int64_t m_number;
    mutable std::mutex m_mutex;
    StatusItemState m_state;
    std::shared_ptr<HeadlessMenu> m_menu;
    MenuAction m_menuAction;
};

}  // namespace klplatform
