#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/video/tiles/KLWidgetVideoBase.h"

namespace klgui
{

// The tile of a partner who was invited or asked to join and is not a
// participant yet: the partner's name and picture, the numeric partner IDs
// the invitation went to and its request. Identifier 0, aspect ratio 1.
//
// Threads: the main thread, as every tile.
class KLWidgetVideoPending : public KLWidgetVideoBase
{
public:
    static std::shared_ptr<KLWidgetVideoPending> Create(
        std::weak_ptr<KLWidgetVideoMediator> mediator, std::wstring partnerName,
        std::vector<std::uint32_t> quorlixIds, std::int32_t requestId,
        std::optional<KLWidgetVideoAccountPictureData> accountPictureData);

    Kind GetKind() const override { return Kind::Pending; }
    float GetAspectRatio() const override { return 1.0f; }

    const std::vector<std::uint32_t>& GetQuorlixIds() const { return m_quorlixIds; }
    bool HasQuorlixId(std::uint32_t id) const;
    std::int32_t GetRequestId() const { return m_requestId; }

private:
    KLWidgetVideoPending(std::weak_ptr<KLWidgetVideoMediator> mediator,
                         std::vector<std::uint32_t> quorlixIds, std::int32_t requestId);

    const std::vector<std::uint32_t> m_quorlixIds;
    const std::int32_t m_requestId;
};

}  // namespace klgui
