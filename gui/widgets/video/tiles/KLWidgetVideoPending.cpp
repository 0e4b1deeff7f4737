#include "gui/widgets/video/tiles/KLWidgetVideoPending.h"

#include <algorithm>
#include <utility>

namespace klgui
{

std::shared_ptr<KLWidgetVideoPending> KLWidgetVideoPending::Create(
    std::weak_ptr<KLWidgetVideoMediator> mediator, std::wstring partnerName,
    std::vector<std::uint32_t> quorlixIds, std::int32_t requestId,
    std::optional<KLWidgetVideoAccountPictureData> accountPictureData)
{
    std::shared_ptr<KLWidgetVideoPending> pending(
        new KLWidgetVideoPending(std::move(mediator), std::move(quorlixIds), requestId));
    pending->SetName(std::move(partnerName));
    pending->Start();
    if (accountPictureData)
    {
        pending->SetAccountPictureData(std::move(accountPictureData));
    }
    return pending;
}

KLWidgetVideoPending::KLWidgetVideoPending(std::weak_ptr<KLWidgetVideoMediator> mediator,
                                           std::vector<std::uint32_t> quorlixIds,
                                           std::int32_t requestId)
    : KLWidgetVideoBase(std::move(mediator), klhelper::InvalidParticipantIdentifier, true),
      m_quorlixIds(std::move(quorlixIds)),
      m_requestId(requestId)
{
}

bool KLWidgetVideoPending::HasQuorlixId(std::uint32_t id) const
{
    return std::find(m_quorlixIds.begin(), m_quorlixIds.end(), id) != m_quorlixIds.end();
}

}  // namespace klgui
