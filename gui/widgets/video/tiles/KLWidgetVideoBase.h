#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/events/NotificationCenter.h"
#include "core/identity/ParticipantIdentifier.h"
#include "gui/mainwindow/boxes/MessageBoxContent.h"
#include "gui/widgets/video/tiles/KLWidgetVideoAccountPictureData.h"

namespace klgui
{

class KLWidgetVideoMediator;

// What a tile's observers hear has changed.
enum class KLWidgetVideoProperty
{
    Name,
    ParticipantImage,
    AccountPictureData,
    Miniaturized,
    DetailsShown,
    Fullscreen,
    // The width, height or ratio (the local tile's sending, the remote
    // tile's frame or stop).
    AspectRatio,
    CameraActive,
    CapturingAllowed,
    CameraSending,
    VideoStopped,
    NewFrameAvailable,
    // The own camera's newest picture for its preview.
    PreviewFrame,
};

// One tile of the video widget as a model: who it shows (the participant
// identifier, 0 for the invite and the pending tiles), its name and account
// picture, the tile states the widget's view controller sets (miniaturized,
// details shown, full screen) and its picture's aspect ratio. Observers hear
// every change of a property by name, after the change, once per change
// (setting the value a property holds already is no change).
//
// The name is asked of the mediator again when the meeting's properties of
// this participant change ("KLEventMeetingPropertyChangeNotification" with
// "ParticipantID"). The account picture follows the account picture data
// and the miniaturized state: 128 points while miniaturized, 256 otherwise,
// through the loader the application installs; a tile without account, or
// while the loader has only a placeholder, shows the small or big
// placeholder of the catalogue.
//
// Threads: the main thread (made, changed and released there; the
// notification may come on any thread and moves its work to the main loop).
// Observers are called on the main thread and may stop observing, but must
// not release the tile.
class KLWidgetVideoBase : public std::enable_shared_from_this<KLWidgetVideoBase>
{
public:
    enum class Kind
    {
        Local,
        Remote,
        Invite,
        Pending,
    };

    static constexpr const char* kPendingPictureSmall = "widget_video_pending_participant_small";
    static constexpr const char* kPendingPictureBig = "widget_video_pending_participant_big";
    static constexpr int kPictureSizeMiniaturized = 128;
    static constexpr int kPictureSizeMaximized = 256;
    // 4:3, the ratio of a tile without a picture size.
    static constexpr float kDefaultAspectRatio = 1.3333334f;

    // The loader of every tile's account picture (the application installs
    // the message boxes' loader); without one the tiles keep their
    // placeholder. Any thread.
    static void SetPictureLoad(MessageBoxContent::PictureLoad load);

    virtual ~KLWidgetVideoBase();
    KLWidgetVideoBase(const KLWidgetVideoBase&) = delete;
    KLWidgetVideoBase& operator=(const KLWidgetVideoBase&) = delete;

    virtual Kind GetKind() const = 0;

    // The widget's mediator (held weakly); none after ResetWidgetMediator.
    std::shared_ptr<KLWidgetVideoMediator> GetWidgetMediator() const;
    void ResetWidgetMediator();

    klhelper::ParticipantIdentifier GetIdentifier() const { return m_identifier; }
    // The order in which tiles were made: a later tile has a larger value.
    std::uint64_t GetDateAdded() const { return m_dateAdded; }

    const std::wstring& GetName() const { return m_name; }
    void SetName(std::wstring name);
    bool IsMiniaturized() const { return m_miniaturized; }
    void SetMiniaturized(bool miniaturized);
    bool CanBeMaximized() const { return m_canBeMaximized; }
    bool AreDetailsShown() const { return m_detailsShown; }
    void SetDetailsShown(bool shown);
    bool IsFullscreen() const { return m_fullscreen; }
    void SetFullscreen(bool fullscreen);

    // The picture's size in pixels (0 without one) and its ratio, width
    // over height.
    virtual int GetWidth() const { return 0; }
    virtual int GetHeight() const { return 0; }
    virtual float GetAspectRatio() const;
    // width / height, or 4:3 for a height of 0.
    static float AspectRatioOf(int width, int height);

    const std::optional<KLWidgetVideoAccountPictureData>& GetAccountPictureData() const
    {
        return m_accountPictureData;
    }
    void SetAccountPictureData(std::optional<KLWidgetVideoAccountPictureData> data);
    // The account picture, or the placeholder by name.
    const MessageBoxContent::AccountPicture& GetParticipantImage() const
    {
        return m_participantImage;
    }

    // The notification's handler: for this tile's participant the name is
    // asked again on the main loop.
    void MeetingPropertiesChanged(klhelper::ParticipantIdentifier participant);
    // Asks the mediator for the name (not for identifier 0).
    virtual void MeetingPropertiesDidChange();
    void UpdateAccountPicture();
    // The loader's answer for a picture of `size` points; a size that does
    // not fit the tile's state is ignored.
    void DidLoadAccountPicture(int size, const MessageBoxContent::AccountPicture& picture);

    using Observer = std::function<void(KLWidgetVideoProperty)>;
    using ObserverId = std::uint64_t;
    ObserverId Observe(Observer observer);
    void StopObserving(ObserverId id);

protected:
    KLWidgetVideoBase(std::weak_ptr<KLWidgetVideoMediator> mediator,
                      klhelper::ParticipantIdentifier identifier, bool canBeMaximized);
    // The part of construction that needs the tile's own weak reference:
    // the notification and the first picture. Every Create calls it.
    void Start();
    void Changed(KLWidgetVideoProperty property);

private:
    std::weak_ptr<KLWidgetVideoMediator> m_mediator;
    const klhelper::ParticipantIdentifier m_identifier;
    const std::uint64_t m_dateAdded;
    std::wstring m_name;
    bool m_miniaturized = true;
    const bool m_canBeMaximized;
    bool m_detailsShown = false;
    bool m_fullscreen = false;
    std::optional<KLWidgetVideoAccountPictureData> m_accountPictureData;
    MessageBoxContent::AccountPicture m_participantImage;
    // The load of the account picture while one runs.
    std::shared_ptr<void> m_pictureLoad;
    NotificationCenter::ObserverId m_propertyObserver = 0;
    std::map<ObserverId, std::shared_ptr<Observer>> m_observers;
    ObserverId m_lastObserver = 0;
};

}  // namespace klgui
