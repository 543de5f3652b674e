#!/usr/bin/env bash
# The level catalogue, end to end: re-solves every new level's launch speeds
# (the first three levels keep their hand-tuned ones), checks arcs, routes
# and medals, draws every level with its arcs into build/level-pictures/, and
# lets the bot prove every level. Uses the release build.
#   tools/levels.sh            solve, check, draw, validate
#   tools/levels.sh --no-solve check, draw, validate
set -euo pipefail
cd "$(dirname "$0")/.."
solve=1
[ "${1:-}" = "--no-solve" ] && solve=0
cmake --preset release >/dev/null
cmake --build --preset release --target rodeoflip >/dev/null
bin=build/release/rodeoflip
if [ $solve -eq 1 ]; then
  for f in content/levels/level_*.json; do
    case "$(basename "$f")" in level_01.json | level_02.json | level_03.json) continue ;; esac
    "$bin" solve-level "$f" --write >/dev/null
  done
fi
"$bin" check-level
mkdir -p build/level-pictures
for f in content/levels/level_*.json; do
  name=$(basename "$f" .json)
  "$bin" render-level "$name" --out "build/level-pictures/$name.png" >/dev/null
done
echo "pictures in build/level-pictures/"
"$bin" validate --jobs "$(nproc)"
