#pragma once

#include <map>

#include "core/master/RSCmdType.h"

namespace klhelper
{

// Which pending request a received remote-support command completes. The
// remote-support session owns one and retires the first outstanding request
// of the type that FindRequest() gives back.
class RSResponseToRequestMap
{
public:
    RSResponseToRequestMap();

    // The request type that `receivedType` answers, or RSCmdEmpty when it
    // answers none.
    RSCmdType FindRequest(RSCmdType receivedType) const;

private:
    std::map<RSCmdType, RSCmdType> m_requestByResponse;
};

}  // namespace klhelper
