#pragma once

#include <memory>
#include <vector>

namespace klhelper
{

class CProcessConnector;

// A listener's connectors as an unchanging snapshot. The listener replaces
// its list whole when a connector comes or goes, which is rare, so that a
// reader on the path of every routed command takes one reference to the
// list instead of copying it with a reference to each connector. Never
// null.
using ProcessConnectorList = std::vector<std::shared_ptr<CProcessConnector>>;
using ProcessConnectorSnapshot = std::shared_ptr<const ProcessConnectorList>;

}  // namespace klhelper
