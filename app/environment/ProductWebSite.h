#pragma once

// The product's addresses on the web: its site and the help pages below it.
inline constexpr const char* kProductWebSiteAddress = "https://www.kolmarinth.com";
inline constexpr const char* kProductWebHelpAddress = "https://www.kolmarinth.com/help";
