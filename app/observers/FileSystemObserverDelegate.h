#pragma once

#include <string>

class FileSystemObserver;

// Told how an observation of a FileSystemObserver ended; called on the
// thread that started the observation.
class FileSystemObserverDelegate
{
public:
    virtual ~FileSystemObserverDelegate() = default;

    // The file appeared or changed; `directoryUrl` is the file URL of the
    // directory that holds it (ending in "/").
    virtual void FileSystemObserverDidObserveChangeInFileAtURL(FileSystemObserver& observer,
                                                               const std::string& fileName,
                                                               const std::string& directoryUrl) = 0;
    // Events arrived after the observation's time had run out, none of them
    // for the file.
    virtual void FileSystemObserverDidTimeout(FileSystemObserver& observer) = 0;
};
