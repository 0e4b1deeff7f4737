#pragma once

#include <string>

namespace klplatform
{

// The user's download folder (UTF-8, no trailing slash): $KL_HOME/Downloads
// when KL_HOME is set; else the XDG_DOWNLOAD_DIR entry of the user's
// "user-dirs.dirs" ($XDG_CONFIG_HOME, else ~/.config) when it names an
// absolute folder or one below $HOME; else ~/Downloads. The folder is not
// created.
std::string DownloadFolder();

}  // namespace klplatform
