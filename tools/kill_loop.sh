#!/usr/bin/env bash
# The long kill -9 loop: scripted sessions that earn, buy and win levels,
# killed with SIGKILL at random moments on one data directory, the store
# checked after every kill (tests/app/kill_loop_test.cpp; CI runs 30 cycles).
#
#   tools/kill_loop.sh [CYCLES] [SEED]     (default 1000 cycles, a new seed)
#
# Needs the debug build's tests and the release game (./run-tests builds both).
set -euo pipefail
cd "$(dirname "$0")/.."
export RODEOFLIP_KILL_CYCLES="${1:-1000}"
if [ -n "${2:-}" ]; then export RODEOFLIP_KILL_SEED="$2"; fi
export RODEOFLIP_RELEASE_BINARY="${RODEOFLIP_RELEASE_BINARY:-$PWD/build/release/rodeoflip}"
exec build/debug/tests/app_tests --gtest_filter='KillLoopTest.*'
