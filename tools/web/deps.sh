#!/usr/bin/env bash
# Installs what the web build needs that is missing: Debian's emscripten and
# Chromium (the browser test), a deb-src entry so that the third-party
# libraries' source packages can be fetched with apt-get source, and
# puppeteer-core from npm under build/web-node. Sourced by ./play-web and the
# browser test; installs nothing when everything is present.
source "$(dirname "${BASH_SOURCE[0]}")/../deps.sh"
# fonttools cuts the bundled fonts down; tcl makes SQLite's amalgamation.
rf_packages_web=(emscripten dpkg-dev xz-utils brotli fonttools tcl)
rf_packages_web_test=(chromium fonts-dejavu-core)

rf_sudo() { if [ "$(id -u)" -ne 0 ]; then sudo "$@"; else "$@"; fi; }

# apt-get source needs deb-src lines: one file of ours, mirroring the deb lines.
rf_ensure_deb_src() {
  if grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null; then
    return 0
  fi
  local file=/etc/apt/sources.list.d/rodeoflip-src.sources
  echo "Adding deb-src entries ($file) for apt-get source"
  local tmp
  tmp=$(mktemp)
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$tmp"
  else
    grep -E '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' >"$tmp"
    file=/etc/apt/sources.list.d/rodeoflip-src.list
  fi
  rf_sudo install -m 0644 "$tmp" "$file"
  rm -f "$tmp"
  rf_sudo apt-get update -qq || { echo "apt-get update failed" >&2; return 1; }
}

# puppeteer-core drives the browser test; it lives in the build tree only.
rf_ensure_puppeteer() {
  local dir
  mkdir -p "$1" && dir="$(cd "$1" && pwd)"
  [ -f "$dir/node_modules/puppeteer-core/package.json" ] && return 0
  command -v npm >/dev/null || rf_install_missing npm || return 1
  echo "Installing puppeteer-core into $dir"
  [ -f "$dir/package.json" ] || echo '{"private": true}' >"$dir/package.json"
  (cd "$dir" && npm install --no-audit --no-fund --silent puppeteer-core@24) || return 1
}
