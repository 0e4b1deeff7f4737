#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/widgets/base/WidgetTypes.h"

namespace klshared
{
class CKLMessageBoxHandler;
}

namespace klgui
{

class CServerClientBaseGUI;
class IConnectionInfoWindow;
class IKLWidget;

// What the participant-list entries share beyond their base: the user
// settings they read and write, their message boxes and the windows they
// open. Main thread.
namespace sessionlist_entry
{

// The category of the boxes the entries keep while an answer is awaited;
// the list's NotifyEntries closes them by the session's socket ID.
constexpr int kWaitingBoxCategory = 2;
// How the entries' commands leave a pseudo socket: the channel flags and
// the partner as destination.
constexpr std::uint32_t kSendFlags = 136;
constexpr std::uint32_t kSendDestination = 1;
constexpr std::uint8_t kMeetingClass = 6;
// Access-control values.
constexpr int kAccessAllowed = 0;
constexpr int kAccessAfterConfirmation = 1;
constexpr int kAccessDenied = 2;

// The ID an answer names the session by, and so the waiting boxes: its
// pseudo socket's, else the session ID.
std::uint32_t SocketIDOf(const CServerClientBaseGUI& session);

// User settings; the default of the type (0, false) without settings or
// when the value cannot be read (logged).
std::int64_t ReadInt64Setting(const wchar_t* key);
bool ReadBoolSetting(const wchar_t* key);
int ReadIntSetting(const wchar_t* key);
// Logged when it cannot be written.
void WriteSetting(const wchar_t* key, std::int64_t value);
void WriteSetting(const wchar_t* key, const std::wstring& value);

// A modal box with one "IDS_OK" button and the warning icon.
void ShowNoticeModal(const wchar_t* titleId, const wchar_t* textId);
// The box that waits for the partner's confirmation: kept by `owner` under
// the waiting category and `boxID`, shown without waiting.
void ShowWaitingBox(klshared::CKLMessageBoxHandler& owner, const wchar_t* titleId,
                    std::uint32_t boxID);
// A waiting box of `owner` with that ID is still open.
bool HasOpenWaitingBox(const klshared::CKLMessageBoxHandler& owner, std::uint32_t boxID);

// The session's widget of the type; when missing, made as a client widget
// of an outgoing session or in the session's panel otherwise. Shown (with
// a flash when it was collapsed or hidden) and its input focused; empty
// when it cannot be made.
std::shared_ptr<IKLWidget> GetOrCreateWidget(const std::shared_ptr<CServerClientBaseGUI>& session,
                                             WidgetType type);
// A new connection-information window in place of `holder`'s (which
// closes), then shown. Nothing without the window's service.
void OpenConnectionInfo(std::shared_ptr<IConnectionInfoWindow>& holder,
                        const std::shared_ptr<CServerClientBaseGUI>& session,
                        const std::wstring& partnerName);

}  // namespace sessionlist_entry
}  // namespace klgui
