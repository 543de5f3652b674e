#!/usr/bin/env bash
# Installs the Debian packages the game needs that are missing. Sourced by
# ./play and ./run-tests; installs nothing when everything is present.
rf_packages_build=(cmake ninja-build g++ pkg-config libbullet-dev libsdl2-dev libgl-dev libegl-dev
  libglm-dev nlohmann-json3-dev libsqlite3-dev libcurl4-openssl-dev libcpp-httplib-dev libssl-dev
  libstb-dev zlib1g-dev fonts-dejavu-core libcli11-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev)
# libxtst6: the window test drives the pointer through real X events (XTest, loaded at run time).
rf_packages_test=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libgl1-mesa-dri libxtst6)
# The fuzz preset: clang and its libFuzzer and sanitizer runtimes (tools/fuzz.sh).
rf_packages_fuzz=(clang-14 libclang-rt-14-dev)

rf_install_missing() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq || { echo "apt-get update failed" >&2; return 1; }
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    || { echo "could not install: ${missing[*]}" >&2; return 1; }
}
