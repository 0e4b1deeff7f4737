#!/usr/bin/env bash
# Checks that every C++ file of the tree is formatted with the committed
# .clang-format; lists the places that are not and fails. `--fix` formats them.
set -euo pipefail
cd "$(dirname "$0")/.."

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi

# Batches of files on every core: one clang-format over the whole tree keeps
# a single core busy for most of the check.
if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -r -n 64 -P "$(nproc)" clang-format -i
else
  printf '%s\0' "${files[@]}" | xargs -0 -r -n 64 -P "$(nproc)" clang-format --dry-run --Werror
fi
