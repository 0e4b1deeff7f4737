#include "gui/mainwindow/session/SessionPlayerWindowToolbarController.h"

#include <utility>

namespace klgui
{
namespace
{

struct PlayerEntry
{
    int type;
    int tag;
    int position;
    const char* image;
    const char* bindKey;
};

// The segments after the first are sub-entries of "Player", in this order:
// rewind before forward, whatever their positions say.
constexpr PlayerEntry kClose = {KLToolbarItemParameter::kSegmented, 210, 0,
                                "session_player_toolbar_close", ""};
constexpr PlayerEntry kPlayerSegments[] = {
    {KLToolbarItemParameter::kSegmented, 220, 100, "session_player_toolbar_play",
     "sessionPlayerStartEnabled"},
    {KLToolbarItemParameter::kSegmented, 230, 101, "session_player_toolbar_pause",
     "sessionPlayerPauseEnabled"},
    {KLToolbarItemParameter::kSegmented, 240, 102, "session_player_toolbar_stop",
     "sessionPlayerStopEnabled"},
    {KLToolbarItemParameter::kSegmented, 250, 104, "session_player_toolbar_rewind",
     "sessionPlayerPauseEnabled"},
    {KLToolbarItemParameter::kSegmented, 260, 103, "session_player_toolbar_forward",
     "sessionPlayerPauseEnabled"},
};
constexpr PlayerEntry kTimer = {KLToolbarItemParameter::kLabel, 270, 120, "",
                                "sessionPlayerTimerLabel"};

// The key paths observed, each with the identifier of the item it governs.
const std::pair<const char*, const char*> kHiddenStates[] = {
    {"closeHidden", "Close"},
    {"playerHidden", "Player"},
    {"timerHidden", "Timer"},
};

constexpr double kToolbarImageSize = 16;

std::shared_ptr<KLToolbarItemParameter> Entry(const PlayerEntry& row, const std::string& identifier,
                                              const std::shared_ptr<KLObservableObject>& model)
{
    auto entry = std::make_shared<KLToolbarItemParameter>();
    entry->type = row.type;
    entry->identifier = identifier;
    entry->tag = row.tag;
    entry->position = row.position;
    if (*row.image)
    {
        entry->image = {row.image, kToolbarImageSize, kToolbarImageSize};
    }
    if (*row.bindKey)
    {
        entry->bindKey = row.bindKey;
        entry->bindObj = model;
    }
    return entry;
}

}  // namespace

SessionPlayerWindowToolbarController::~SessionPlayerWindowToolbarController()
{
    RemoveObserver();
}

KLToolbarItemParameters SessionPlayerWindowToolbarController::DefaultToolbarItemParameters() const
{
    const auto windowController = GetWindowController();
    const auto model = windowController ? windowController->GetToolbarModel() : nullptr;

    auto player = Entry(kPlayerSegments[0], "Player", model);
    for (std::size_t index = 1; index < std::size(kPlayerSegments); ++index)
    {
        player->AddSubToolbarItemParameter(Entry(kPlayerSegments[index], "Player", model));
    }
    auto timer = Entry(kTimer, "Timer", model);
    timer->label = "00:00 / 00:00";
    timer->typeSpecificInfo.bezeled = true;
    return {Entry(kClose, "Close", model), player, timer};
}

void SessionPlayerWindowToolbarController::SetupObserver()
{
    const auto windowController = GetWindowController();
    const auto model = windowController ? windowController->GetToolbarModel() : nullptr;
    if (!model)
    {
        return;
    }
    RemoveObserver();
    m_observed = model;
    const std::weak_ptr<SessionPlayerWindowToolbarController> weak =
        std::static_pointer_cast<SessionPlayerWindowToolbarController>(shared_from_this());
    for (const auto& [keyPath, context] : kHiddenStates)
    {
        const std::string governed = context;
        m_tokens.push_back(
            model->AddObserver(keyPath,
                               [weak, governed](const std::string& changed, const BoundValue& value)
                               {
                                   if (const auto self = weak.lock())
                                   {
                                       self->ObserveValue(changed, value, governed);
                                   }
                               }));
    }
}

void SessionPlayerWindowToolbarController::RemoveObserver()
{
    if (const auto model = m_observed.lock())
    {
        for (const auto token : m_tokens)
        {
            model->RemoveObserver(token);
        }
    }
    m_tokens.clear();
    m_observed.reset();
}

void SessionPlayerWindowToolbarController::ObserveValue(const std::string& keyPath,
                                                        const BoundValue& value,
                                                        const std::string& context)
{
    if (keyPath.find("Hidden") == std::string::npos || context.empty())
    {
        return;
    }
    if (BoolValue(value))
    {
        RemoveToolbarItemWithIdentifier(context);
    }
    else
    {
        InsertItemWithItemIdentifier(context);
    }
}

}  // namespace klgui
