#!/usr/bin/env bash
# Runs the readers' fuzz targets (the fuzz preset, clang's libFuzzer) for a
# bounded time each and fails when one finds a crash, a hang, a leak or a
# broken expectation.
#
#   tools/fuzz.sh [--seconds N] [--jobs J] [--keep-going] [--no-build] [TARGET...]
#
# --seconds  how long each target runs (default 20)
# --jobs     how many targets run at once (default 2)
# --keep-going  a long run: a finding is written and the run goes on (libFuzzer's fork mode)
# TARGET     level_file, level_scene, catalogue, settings, shop_item, ghost_run,
#            session_script, http_answers, cohort_files, replay_file
#            (default: all of build/fuzz/fuzz_targets.txt)
#
# Each target starts from its seeds (build/fuzz/seeds/<target>/: the game's
# content files of its kind and the cases of tests/fuzz/seeds/<target>/) and
# keeps what it learns in build/fuzz/corpus/<target>/. A finding is written to
# build/fuzz/findings/<target>/; copy it under tests/fuzz/seeds/<target>/ once
# the fault is fixed, so every later run tries it first.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=20
jobs=2
build=1
keep_going=()
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --no-build) build=0; shift ;;
    --keep-going) keep_going=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1); shift ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

out=build/fuzz
if [ "$build" = 1 ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --target fuzz_all
fi
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < "$out/fuzz_targets.txt"
fi

run_one() {
  local t="$1"
  local corpus="$out/corpus/$t" findings="$out/findings/$t" log="$out/logs/$t.log"
  mkdir -p "$corpus" "$findings" "$out/logs"
  # -timeout: one input taking this long is a hang; -rss_limit_mb: one
  # using this much memory is a fault (the readers' limits keep both far off).
  if "$out/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
       -print_final_stats=1 "${keep_going[@]}" -artifact_prefix="$findings/" "$corpus" "$out/seeds/$t" >"$log" 2>&1; then
    local runs
    # The count of inputs tried: the final stats, or (a --keep-going run) its last status line.
    runs=$(grep -ao 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' ||
           grep -ao '^#[0-9]*' "$log" | tail -1 | tr -d '#' || echo "?")
    echo "$t: ok, $runs inputs in ${seconds}s"
    if [ -n "$(ls -A "$findings")" ]; then echo "$t: findings in $findings/:"; ls "$findings"; return 1; fi
  else
    echo "$t: FAILED; the input is in $findings/, the report in $log:"
    grep -aE 'ERROR|runtime error|expectation broken|SUMMARY' "$log" | head -5
    return 1
  fi
}

failed=0
pids=()
names=()
for t in "${targets[@]}"; do
  [ -x "$out/${t}_fuzz" ] || { echo "no fuzz target $t in $out" >&2; exit 2; }
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || failed=1; done
  run_one "$t" &
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || failed=1; done
wait || failed=1
exit $failed
