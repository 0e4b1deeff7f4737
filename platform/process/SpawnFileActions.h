#pragma once

#include <spawn.h>

namespace klplatform
{

// Owns the file actions of one posix_spawn call. The caller adds its own
// actions first (its standard descriptors put in place), then
// `CloseAllButStandard`: the started program keeps standard input, output
// and error and nothing else of this process, whatever a library or a
// thread opened without close-on-exec. Not synchronised.
class SpawnFileActions
{
public:
    SpawnFileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    posix_spawn_file_actions_t* Get() { return &m_actions; }

    // Closes every descriptor above standard error in the child, after the
    // actions added so far. False (errno-style code in `error`) when the
    // action could not be added.
    bool CloseAllButStandard(int& error)
    {
        error = posix_spawn_file_actions_addclosefrom_np(&m_actions, kFirstNonStandard);
        return error == 0;
    }

private:
    static constexpr int kFirstNonStandard = 3;

    posix_spawn_file_actions_t m_actions;
};

}  // namespace klplatform
