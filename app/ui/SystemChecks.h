#pragma once

#include <optional>
#include <string>

// Two questions about the machine that views and the workspace ask. Main
// thread (LoggedInUserCount blocks while `who` runs).
namespace klui
{

// Whether a view may be backed by a layer on this machine: always, since the
// oldest systems that could not are not ours.
bool CanLayer();

// The number of distinct users logged in, from "who -s" (run without a
// shell); none when it cannot be run.
std::optional<int> LoggedInUserCount();
// The distinct first words of the lines of `who`'s output (a user on several
// terminals counts once); blank lines count nothing.
int CountLoggedInUsers(const std::string& whoOutput);

}  // namespace klui
