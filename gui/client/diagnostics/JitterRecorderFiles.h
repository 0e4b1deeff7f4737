#pragma once

#include "media/voip/jitter/JitterRecorderFiles.h"

namespace klgui
{

// Meeting audio's diagnostic files written by the jitter recorder: the event
// logs of the jitter-buffer filters and the place for a matrix log that
// could not be opened where it was asked for. The application installs it
// at start-up (klmultimedia::InstallJitterRecorderFiles).
class JitterRecorderFiles : public klmultimedia::IJitterRecorderFiles
{
public:
    std::unique_ptr<klmultimedia::IJitterEventFile> OpenEventFile(
        int mode, const std::wstring& baseName) override;
    std::FILE* OpenMatrixFallback(const std::wstring& baseName, std::string& path) override;
};

}  // namespace klgui
