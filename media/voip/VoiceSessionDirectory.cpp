/*
 * Keeps the one process-wide session directory and answers lookups through it. Setter and getter
 * exchange a shared pointer under a mutex, so a caller works on its own copy after the lock is
 * released. The finder-backed directory locks its weak reference for each lookup; the channel
 * listing builds on the installed directory and filters what it lists.
 */
#include "media/voip/VoiceSessionDirectory.h"

#include <mutex>
#include <utility>

#include "session/connect/ISessionManager.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/endpoint/SessionMediaRouting.h"

namespace klmultimedia
{

namespace
{

std::mutex g_directoryMutex;
std::shared_ptr<IVoiceSessionDirectory> g_directory;

// Leaves GetAudioConferenceVoiceFlag at the base class's answer, no value.
class FinderDirectory : public IVoiceSessionDirectory
{
public:
    explicit FinderDirectory(std::weak_ptr<klshared::IFindServerClientBase> finder)
        : m_finder(std::move(finder))
    {
    }

    std::shared_ptr<klshared::CServerClientBase> FindSession(std::uint32_t sessionID) override
    {
        // The locked pointer keeps the finder alive until the call returns, even if its owner lets
        // go meanwhile.
        const auto finder = m_finder.lock();
        return finder ? finder->FindServerClientBase(sessionID) : nullptr;
    }

    std::vector<std::shared_ptr<klshared::CServerClientBase>> ListSessions() override
    {
        const auto finder = m_finder.lock();
        return finder ? finder->ListServerClientBases()
                      : std::vector<std::shared_ptr<klshared::CServerClientBase>>();
    }

private:
    const std::weak_ptr<klshared::IFindServerClientBase> m_finder;
};

}  // namespace

void IVoiceSessionDirectory::NotePartnerSendsAudio(std::uint32_t sessionID,
                                                   const klhelper::ParticipantIdentifier& partner)
{
    // An unknown session and one of another class both end up as null here and are skipped.
    // Repeated calls are passed on; nothing here remembers a partner.
    if (const auto session =
            std::dynamic_pointer_cast<klgui::CServerClientBaseGUI>(FindSession(sessionID)))
    {
        session->MarkMediaStarted(partner);
    }
}

void SetVoiceSessionDirectory(std::shared_ptr<IVoiceSessionDirectory> directory)
{
    std::lock_guard<std::mutex> lock(g_directoryMutex);
    g_directory = std::move(directory);
}

std::shared_ptr<IVoiceSessionDirectory> GetVoiceSessionDirectory()
{
    std::lock_guard<std::mutex> lock(g_directoryMutex);
    return g_directory;
}

std::vector<std::shared_ptr<klgui::CServerClientBaseGUI>> ListSessionsWithChannels(
    std::uint32_t channels)
{
    std::vector<std::shared_ptr<klgui::CServerClientBaseGUI>> sessions;
    const auto directory = GetVoiceSessionDirectory();
    if (!directory)
    {
        return sessions;
    }
    for (const auto& session : directory->ListSessions())
    {
        auto endpoint = std::dynamic_pointer_cast<klgui::CServerClientBaseGUI>(session);
        // The cast leaves null for sessions of other classes, so the pointer is tested before it
        // is dereferenced. The directory's order is kept.
        if (endpoint && klgui::TakesMediaCommand(*endpoint, channels, 0))
        {
            sessions.push_back(std::move(endpoint));
        }
    }
    return sessions;
}

std::shared_ptr<IVoiceSessionDirectory> MakeVoiceSessionDirectory(
    std::weak_ptr<klshared::IFindServerClientBase> finder)
{
    return std::make_shared<FinderDirectory>(std::move(finder));
}

}  // namespace klmultimedia
