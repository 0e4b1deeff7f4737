#pragma once

#include <string>

namespace klplatform
{

// The kinds of folder the program keeps its files in. The code names them
// as the Mac does ("~/Library/Preferences", "/Library/Logs", …); here each
// kind is one folder of the product per user, after the XDG base
// directories, and one machine-wide, after the file-system hierarchy:
//
//   kind                user: XDG variable, its default     machine-wide
//   Preferences         XDG_CONFIG_HOME  ~/.config          /etc
//   Logs                XDG_STATE_HOME   ~/.local/state     /var/log
//   ApplicationSupport  XDG_DATA_HOME    ~/.local/share     /var/lib
//   Caches              XDG_CACHE_HOME   ~/.cache           /var/cache
//
// each followed by "/kolmarinth". The folder already names the product, so
// the Mac's product sub-folder ("Logs/Kolmarinth") has no counterpart.
enum class FolderKind
{
    Preferences,
    Logs,
    ApplicationSupport,
    Caches
};

// Whose folder: the user's running the process, or the machine's (shared
// by every user, written by root).
enum class FolderDomain
{
    User,
    Machine
};

// The product's folder of a kind in a domain (UTF-8, no trailing slash).
// Nothing is created on disk. Any thread.
//
// An XDG variable that is empty or not an absolute path counts as unset, as
// the XDG rules say. With KL_HOME set, it replaces both "~" and "/" in the
// table, and the XDG variables are not read: "$KL_HOME/.config/kolmarinth",
// "$KL_HOME/etc/kolmarinth", … . Tests set it, so that they never touch the
// machine's or the user's real folders.
//
// The machine-wide folders do not depend on who asks: a process of any user
// reads the machine-wide preferences where root wrote them (and may not be
// allowed to write there). Empty for a user folder when neither the XDG
// variable nor a home folder (HomeRoot) is known.
std::string ProductFolder(FolderKind kind, FolderDomain domain);

// The user folder of a kind for another user, whose home folder is given
// (for a root process acting for the user at the screen). That user's
// environment is not known here, so the XDG defaults apply. KL_HOME, when
// set, still replaces the home folder. Empty for an empty `home`.
std::string ProductFolderUnderHome(FolderKind kind, const std::string& home);

// $KL_HOME without trailing slashes; empty when it is unset or empty.
std::string KlHome();

// The user's home folder, "~" (UTF-8, no trailing slash unless it is "/"):
// $KL_HOME when it is set; else $HOME when it is an absolute path (as the
// XDG defaults read it); else the home folder the password database records
// for the real user id; empty when none of them is known.
std::string HomeRoot();

// The folder an XDG base-directory variable names (XDG_CONFIG_HOME, …),
// without a trailing slash; `fallback` when it is unset, empty or not an
// absolute path.
std::string XdgBaseFolder(const char* variable, const std::string& fallback);

}  // namespace klplatform
