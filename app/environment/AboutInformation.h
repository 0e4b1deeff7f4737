#pragma once

#include <string>

// What the about window shows, made afresh each time it loads.
struct AboutInformation
{
    // "IDS_VERSION_DATE" filled with the settings "Version" and
    // "Build_Time", split at its first line break (no break: all of it is
    // the version text).
    std::wstring versionText;
    std::wstring dateText;
    // The decimal of "ClientIdOfSession" ("ClientIDOfTSUser" in the
    // terminal-server mode).
    std::wstring ownIdText;
    // The decimal of "ClientIDOfServer" in the terminal-server mode, else
    // empty.
    std::wstring serverIdText;
    // Whether the user ID is shown in the terminal-server mode.
    bool allowUserIdInTerminalServerMode = false;
};

// Reads the process's user settings (all texts empty without them) and the
// translations. Any thread.
AboutInformation GetAboutInformation();
