#include "media/voip/VoiceSessionDirectory.h"

#include <mutex>
#include <utility>

#include "session/connect/ISessionManager.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klmultimedia
{

namespace
{

std::mutex g_directoryMutex;
std::shared_ptr<IVoiceSessionDirectory> g_directory;

class FinderDirectory : public IVoiceSessionDirectory
{
public:
    explicit FinderDirectory(std::weak_ptr<klshared::IFindServerClientBase> finder)
        : m_finder(std::move(finder))
    {
    }

    std::shared_ptr<klshared::CServerClientBase> FindSession(std::uint32_t sessionID) override
    {
        const auto finder = m_finder.lock();
        return finder ? finder->FindServerClientBase(sessionID) : nullptr;
    }

private:
    const std::weak_ptr<klshared::IFindServerClientBase> m_finder;
};

}  // namespace

void IVoiceSessionDirectory::NotePartnerSendsAudio(std::uint32_t sessionID,
                                                   const klhelper::ParticipantIdentifier& partner)
{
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

std::shared_ptr<IVoiceSessionDirectory> MakeVoiceSessionDirectory(
    std::weak_ptr<klshared::IFindServerClientBase> finder)
{
    return std::make_shared<FinderDirectory>(std::move(finder));
}

}  // namespace klmultimedia
