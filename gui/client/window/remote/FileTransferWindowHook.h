#pragma once

#include <memory>

namespace klgui
{

class CClient;

// Opens the file-transfer window of the session, as the window's toolbar
// and menu ask. The file-transfer window's code takes this over; until then
// it logs at warning level that the window is not available.
void OpenFileTransferWindow(const std::shared_ptr<CClient>& client);

}  // namespace klgui
