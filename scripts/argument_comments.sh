#!/usr/bin/env bash
# Names the parameter beside every bare true, false or nullptr among several
# arguments of a call (/*firstOnly=*/false) in the given folders, from
# clang-tidy's bugprone-argument-comment fix-its with the options of
# .clang-tidy (one-argument calls, setters mostly, are left as they are; a
# comment that names the wrong parameter is corrected), then clang-formats
# the files it changed. A second run changes nothing.
#   scripts/argument_comments.sh FOLDER...   e.g. scripts/argument_comments.sh chess app
# Only the folders' sources and headers change: a header elsewhere is fixed
# by the run over its own folder. Reads the compile_commands.json of the
# build in BUILD_DIR (default: build; configured when missing), so the
# folders' sources must be part of that build; JOBS sets the parallel runs.
# Needs clang-tidy and clang-apply-replacements (Debian's clang-tidy, which
# scripts/deps.sh installs). It takes minutes on a large folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

[ $# -gt 0 ] || { echo "usage: scripts/argument_comments.sh FOLDER..." >&2; exit 2; }
sources=()
folders=()
for folder in "$@"; do
  folder=${folder%/}
  [ -d "$folder" ] || { echo "no such folder: $folder" >&2; exit 2; }
  folder=$(realpath --relative-to="$root" "$folder")
  case $folder in ..* | /*) echo "outside the tree: $folder" >&2; exit 2 ;; esac
  # Regular expressions on absolute paths: a folder's name stands for itself.
  quoted=$(printf '%s' "$root/$folder" | sed 's/[][\.*^$+?(){}|]/\\&/g')
  sources+=("^$quoted/")
  folders+=("$quoted")
done
header_filter="^($(IFS='|'; echo "${folders[*]}"))/.*\\.h\$"
HEADER_FILTER=$header_filter scripts/check_tidy.sh --fix "${sources[@]}"
