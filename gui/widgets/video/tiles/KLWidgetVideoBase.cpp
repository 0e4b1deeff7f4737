/*
 * Keeps the state of a participant's video tile and tells observers which property changed. Start
 * subscribes to meeting property notifications; these move to the widget main thread, where a tile
 * with the same identifier asks its mediator for the name and SetName reports a change. Pictures
 * take a second path: new account data or a switch of the miniaturized state starts a load, and
 * its answer replaces the placeholder. The installed load is shared by all tiles under a mutex; a
 * tile's own fields have no lock.
 */
#include "gui/widgets/video/tiles/KLWidgetVideoBase.h"

#include <any>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "app/events/KLEventNotifications.h"
#include "gui/widgets/base/WidgetMainThread.h"
#include "gui/widgets/video/KLWidgetVideoMediator.h"

namespace klgui
{
namespace video_tile_model
{

std::mutex& LoadMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Touch the returned reference only while holding LoadMutex.
MessageBoxContent::PictureLoad& InstalledLoad()
{
    static MessageBoxContent::PictureLoad load;
    return load;
}

// Returns a copy, so the load later runs without the mutex held and may itself call
// SetPictureLoad.
MessageBoxContent::PictureLoad CurrentLoad()
{
    const std::lock_guard<std::mutex> lock(LoadMutex());
    return InstalledLoad();
}

// A counter, not a clock: 1 for the first tile, then rising, so tiles made at the same moment
// still differ.
std::uint64_t NextDateAdded()
{
    static std::atomic<std::uint64_t> next{0};
    return ++next;
}

// The participant of the notification's "ParticipantID", as the event
// bridge passes it.
std::optional<klhelper::ParticipantIdentifier> ParticipantOf(const NotificationUserInfo& userInfo)
{
    const auto found = userInfo.find("ParticipantID");
    if (found == userInfo.end())
    {
        return std::nullopt;
    }
    const std::any& value = found->second;
    // The pointer form of any_cast yields null on a mismatch instead of throwing, and it wants the
    // exact type: a plain int in the map ends as nullopt.
    if (const auto* identifier = std::any_cast<klhelper::ParticipantIdentifier>(&value))
    {
        return *identifier;
    }
    if (const auto* number = std::any_cast<std::int64_t>(&value))
    {
        return klhelper::ParticipantIdentifier(*number);
    }
    if (const auto* number = std::any_cast<std::uint64_t>(&value))
    {
        return klhelper::ParticipantIdentifier(static_cast<std::int64_t>(*number));
    }
    return std::nullopt;
}

}  // namespace video_tile_model

using namespace video_tile_model;

// Affects loads started from now on; tiles already showing a picture are not refreshed.
void KLWidgetVideoBase::SetPictureLoad(MessageBoxContent::PictureLoad load)
{
    const std::lock_guard<std::mutex> lock(LoadMutex());
    InstalledLoad() = std::move(load);
}

KLWidgetVideoBase::KLWidgetVideoBase(std::weak_ptr<KLWidgetVideoMediator> mediator,
                                     klhelper::ParticipantIdentifier identifier,
                                     bool canBeMaximized)
    : m_mediator(std::move(mediator)),
      m_identifier(identifier),
      m_dateAdded(NextDateAdded()),
      m_canBeMaximized(canBeMaximized)
{
}

KLWidgetVideoBase::~KLWidgetVideoBase()
{
    if (m_propertyObserver != 0)
    {
        NotificationCenter::DefaultCenter().RemoveObserver(m_propertyObserver);
    }
}

// Call it once, after a shared_ptr owns the tile: before that weak_from_this is empty and the
// callbacks would find no tile, and a second call would overwrite the observer id the destructor
// needs.
void KLWidgetVideoBase::Start()
{
    // Weak, because a strong reference in the registered callback would keep the tile alive, and
    // the destructor that removes the callback would not run.
    const std::weak_ptr<KLWidgetVideoBase> weakSelf = weak_from_this();
    m_propertyObserver = NotificationCenter::DefaultCenter().AddObserver(
        KLEventMeetingPropertyChangeNotification,
        [weakSelf](const Notification& notification)
        {
            const auto participant = ParticipantOf(notification.userInfo);
            if (!participant)
            {
                return;
            }
            // The notification may come on any thread: only the comparison
            // happens here.
            PostToWidgetMainThread(
                [weakSelf, participant]
                {
                    if (const auto self = weakSelf.lock())
                    {
                        self->MeetingPropertiesChanged(*participant);
                    }
                });
        });
    UpdateAccountPicture();
}

std::shared_ptr<KLWidgetVideoMediator> KLWidgetVideoBase::GetWidgetMediator() const
{
    return m_mediator.lock();
}

void KLWidgetVideoBase::ResetWidgetMediator()
{
    m_mediator.reset();
}

void KLWidgetVideoBase::SetName(std::wstring name)
{
    if (name != m_name)
    {
        m_name = std::move(name);
        Changed(KLWidgetVideoProperty::Name);
    }
}

void KLWidgetVideoBase::SetMiniaturized(bool miniaturized)
{
    if (miniaturized != m_miniaturized)
    {
        m_miniaturized = miniaturized;
        // Runs before Changed so that an observer told of Miniaturized already finds the
        // placeholder or picture for the new size.
        UpdateAccountPicture();
        Changed(KLWidgetVideoProperty::Miniaturized);
    }
}

void KLWidgetVideoBase::SetDetailsShown(bool shown)
{
    if (shown != m_detailsShown)
    {
        m_detailsShown = shown;
        Changed(KLWidgetVideoProperty::DetailsShown);
    }
}

void KLWidgetVideoBase::SetFullscreen(bool fullscreen)
{
    if (fullscreen != m_fullscreen)
    {
        m_fullscreen = fullscreen;
        Changed(KLWidgetVideoProperty::Fullscreen);
    }
}

float KLWidgetVideoBase::GetAspectRatio() const
{
    return AspectRatioOf(GetWidth(), GetHeight());
}

float KLWidgetVideoBase::AspectRatioOf(int width, int height)
{
    // The casts keep the fraction: 1280 by 720 gives about 1.78, where integer division would give
    // 1. A height of 0 or less gets the default instead of a division.
    return height > 0 ? static_cast<float>(width) / static_cast<float>(height)
                      : kDefaultAspectRatio;
}

// There is no comparison with the old data: setting equal data again updates the picture anew and
// tells observers first of the image, then of the data.
void KLWidgetVideoBase::SetAccountPictureData(std::optional<KLWidgetVideoAccountPictureData> data)
{
    m_accountPictureData = std::move(data);
    UpdateAccountPicture();
    Changed(KLWidgetVideoProperty::AccountPictureData);
}

void KLWidgetVideoBase::MeetingPropertiesChanged(klhelper::ParticipantIdentifier participant)
{
    if (participant == m_identifier)
    {
        MeetingPropertiesDidChange();
    }
}

void KLWidgetVideoBase::MeetingPropertiesDidChange()
{
    if (m_identifier == klhelper::InvalidParticipantIdentifier)
    {
        return;
    }
    const auto mediator = GetWidgetMediator();
    if (!mediator)
    {
        return;
    }
    const std::weak_ptr<KLWidgetVideoBase> weakSelf = weak_from_this();
    mediator->NameForParticipantIdentifier(m_identifier,
                                           [weakSelf](const std::wstring& name)
                                           {
                                               if (const auto self = weakSelf.lock())
                                               {
                                                   self->SetName(name);
                                               }
                                           });
}

void KLWidgetVideoBase::UpdateAccountPicture()
{
    const int size = m_miniaturized ? kPictureSizeMiniaturized : kPictureSizeMaximized;
    const char* placeholder = m_miniaturized ? kPendingPictureSmall : kPendingPictureBig;
    m_pictureLoad.reset();
    const auto load = CurrentLoad();
    // Without data, with account 0 or with no load installed, the tile shows just the placeholder.
    if (m_accountPictureData && m_accountPictureData->accountId != 0 && load)
    {
        const std::weak_ptr<KLWidgetVideoBase> weakSelf = weak_from_this();
        // The first answer may come during the call: the placeholder goes
        // first so that it does not replace the answer.
        m_participantImage = {"", placeholder, nullptr};
        m_pictureLoad = load(m_accountPictureData->accountId,
                             m_accountPictureData->baseURL.value_or(""), size, false,
                             [weakSelf, size](const MessageBoxContent::AccountPicture& picture)
                             {
                                 if (const auto self = weakSelf.lock())
                                 {
                                     self->DidLoadAccountPicture(size, picture);
                                 }
                             });
        // If the answer came during the call, observers hear of the image a second time here.
        Changed(KLWidgetVideoProperty::ParticipantImage);
        return;
    }
    m_participantImage = {"", placeholder, nullptr};
    Changed(KLWidgetVideoProperty::ParticipantImage);
}

void KLWidgetVideoBase::DidLoadAccountPicture(int size,
                                              const MessageBoxContent::AccountPicture& picture)
{
    const int wanted = m_miniaturized ? kPictureSizeMiniaturized : kPictureSizeMaximized;
    // A load started at the maximized size may answer after the tile was miniaturized; its size no
    // longer matches, so the picture is dropped.
    if (size != wanted)
    {
        return;
    }
    m_participantImage = picture;
    if (!picture.pixels)
    {
        m_participantImage.placeholder = m_miniaturized ? kPendingPictureSmall : kPendingPictureBig;
    }
    Changed(KLWidgetVideoProperty::ParticipantImage);
}

KLWidgetVideoBase::ObserverId KLWidgetVideoBase::Observe(Observer observer)
{
    const ObserverId id = ++m_lastObserver;
    // Shared ownership lets the copy in Changed keep a callable alive when its observer is removed
    // while running.
    m_observers.emplace(id, std::make_shared<Observer>(std::move(observer)));
    return id;
}

void KLWidgetVideoBase::StopObserving(ObserverId id)
{
    m_observers.erase(id);
}

void KLWidgetVideoBase::Changed(KLWidgetVideoProperty property)
{
    // An observer may stop observing (itself or another) while it is told.
    std::vector<std::pair<ObserverId, std::shared_ptr<Observer>>> observers(m_observers.begin(),
                                                                            m_observers.end());
    for (const auto& [id, observer] : observers)
    {
        // Skips an observer removed earlier in this round; one added meanwhile is not in the copy
        // and first hears the next change.
        if (m_observers.count(id) != 0)
        {
            (*observer)(property);
        }
    }
}

}  // namespace klgui
