#!/usr/bin/env bash
# The folders of src/ are layers: the INI document at the bottom, then the run state, then input,
# editing, queries and output side by side, then the command line on top. A file may include its
# own folder and the folders below it, never one above: this keeps the command line from creeping
# back under the steps it drives.
#   tests/layers/layers_test.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: layers_test.sh SOURCE_DIR}/src

# The folders each folder may include besides its own.
declare -A allowed=(
  [ini]=""
  [state]="ini"
  [input]="ini state edit query output"
  [edit]="ini state input query output"
  [query]="ini state input edit output"
  [output]="ini state input edit query"
  [cli]="ini state input edit query output"
)

failures=0
for folder in "${!allowed[@]}"; do
  [[ -d "$src/$folder" ]] || { echo "missing folder: src/$folder"; failures=$((failures + 1)); continue; }
  for file in "$src/$folder"/*.cpp "$src/$folder"/*.hpp; do
    [[ -e "$file" ]] || continue
    # Tests may reach for their support code; the program's own files may not.
    case "$file" in *_test.cpp | *_test.hpp) continue ;; esac
    while IFS= read -r included; do
      [[ "$included" == "$folder" ]] && continue
      if [[ " ${allowed[$folder]} " != *" $included "* ]]; then
        echo "${file#"$src"/} includes $included/, which stands above it"
        failures=$((failures + 1))
      fi
    done < <(sed -n 's|^#include "\([a-z_]*\)/.*|\1|p' "$file")
  done
done
for folder in "$src"/*/; do
  name=$(basename "$folder")
  [[ -n "${allowed[$name]+set}" ]] || { echo "src/$name has no place among the layers"; failures=$((failures + 1)); }
done

if ((failures > 0)); then
  echo "$failures include(s) against the layers"
  exit 1
fi
echo "layers: every include runs down"
