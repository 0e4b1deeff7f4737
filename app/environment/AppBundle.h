#pragma once

#include <string>

// The application folder that holds the running code.
class AppBundle
{
public:
    // The nearest folder with the extension "app" at or above the folder of
    // the executable; "/" when there is none.
    static std::string AppBundlePath();
    // The same walk from any path (UTF-8): the path itself or the nearest
    // ancestor whose extension is "app", else "/" (or the empty path for a
    // relative path without one).
    static std::string AppBundlePathFrom(const std::string& path);
};
