#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace klgui
{

// The loaded page of a display point: ready once its content arrived, and
// put on screen by Present.
class IAdContent
{
public:
    virtual ~IAdContent() = default;
    virtual void Present() = 0;
    virtual bool IsReady() const = 0;
};

// One in-app message at its place (its commercial type): its identifier in
// the in-app message handler's list, the address of its page built from
// parts, the callbacks of its buttons, and its loading and display state.
// The concrete display points load and show the page (Load, Display).
// Log lines of its operations begin with "TAF:".
//
// Threads: Show and LoadAndShow are serialised by the display point's own
// mutex (the handler's request thread and the main thread); the other
// operations may be called from any thread.
class CAdDisplayPoint
{
public:
    using Function = std::function<void()>;
    // Told which display point a LoadAndShow asked for.
    using RequestedFunction = std::function<void(int displayPoint)>;

    // `addressParts`: the page address, then one "key=value" text per query
    // parameter.
    CAdDisplayPoint(int id, int displayPoint, std::vector<std::wstring> addressParts,
                    RequestedFunction requested = {});
    virtual ~CAdDisplayPoint() = default;
    CAdDisplayPoint(const CAdDisplayPoint&) = delete;
    CAdDisplayPoint& operator=(const CAdDisplayPoint&) = delete;

    // The parts of an address as the list gives it: the text before the
    // first "?", then each "&"-separated parameter.
    static std::vector<std::wstring> SplitAddress(const std::wstring& address);

    int GetId() const { return m_id; }
    int GetDisplayPoint() const { return m_displayPoint; }
    bool IsToBeDeleted() const { return m_toBeDeleted; }
    bool IsSelectable() const { return m_selectable; }
    // The content is on screen.
    bool IsPresented() const { return m_presented; }
    // A content object exists and reports itself ready.
    bool IsReady() const;

    virtual void SetToBeDeleted();
    std::wstring GetAddress() const;
    // Sets every part that begins with the key (an "=" is appended to a key
    // without one) to key and value, or appends a new part when none does
    // and the address already has a parameter.
    void SetUrlParameter(std::wstring key, const std::wstring& value);
    void SetButtonCallback(int index, Function callback);

    bool TryShowLoaded();
    bool Show(bool flag);
    bool LoadAndShow(Function fallback);

    // Takes the page off screen and lets go of what it holds.
    virtual void Close() = 0;

protected:
    // Starts loading the page; true when the loading started.
    virtual bool Load(bool flag) = 0;
    // Shows the page (with false, as soon as it is ready); true when shown.
    virtual bool Display(bool flag) = 0;

    void SetSkipNextLoad(bool value) { m_skipNextLoad = value; }
    void SetPresentable(bool value) { m_presentable = value; }
    void SetPresented(bool value) { m_presented = value; }
    void SetSelectable(bool value) { m_selectable = value; }
    void SetContent(std::shared_ptr<IAdContent> content);
    std::shared_ptr<IAdContent> GetContent() const;
    Function TakeFallback();
    Function GetButtonCallback(int index) const;
    std::vector<int> GetButtonIndexes() const;

private:
    void RebuildAddressLocked();

    const int m_id;
    const int m_displayPoint;
    const RequestedFunction m_requested;

    std::atomic<bool> m_skipNextLoad{false};
    std::atomic<bool> m_presentable{false};
    std::atomic<bool> m_presented{false};
    std::atomic<bool> m_toBeDeleted{false};
    std::atomic<bool> m_selectable{false};

    mutable std::mutex m_dataMutex;  // the members below
    std::vector<std::wstring> m_parts;
    std::wstring m_address;
    std::shared_ptr<IAdContent> m_content;
    Function m_fallback;
    std::map<int, Function> m_buttonCallbacks;

    std::mutex m_mutex;  // Show and LoadAndShow
};

// The trigger values of a session that ended: its connection mode and its
// start type as the in-app message triggers compare them.
struct AdTriggerConnectionMode
{
    static int FromTConnectionMode(int mode);
};
struct AdTriggerConnectionStart
{
    static int FromTConnectionStartType(int startType);
};

// Internal link commands and markers of message pages; nothing acts on
// them in this program.
namespace adlinks
{
constexpr const wchar_t* kClose = L"about:close";
constexpr const wchar_t* kContinue = L"about:continue";
constexpr const wchar_t* kAbort = L"about:abort";
constexpr const wchar_t* kCheckForUpdate = L"about:checkforupdate";
constexpr const wchar_t* kExecuteMinorUpdate = L"about:executeminorupdate";
constexpr const wchar_t* kExecuteMajorUpdate = L"about:executemajorupdate";
constexpr const wchar_t* kLoadUrl = L"about:loadurl";
constexpr const wchar_t* kInternLink = L"internlink";
constexpr const wchar_t* kDontClose = L"dontclose";
}  // namespace adlinks

}  // namespace klgui
