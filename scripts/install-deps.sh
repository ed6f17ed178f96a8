#!/usr/bin/env bash
# Installs what building, running and testing the viewer needs on Debian 12, and any package named
# on the command line. Needs root or sudo.
set -euo pipefail

packages=(
    build-essential cmake pkg-config clang-format clang libclang-rt-14-dev
    libwxgtk3.2-dev libwxgtk-webview3.2-dev libgtk-3-dev libwebkit2gtk-4.0-dev
    libgtest-dev libcpp-httplib-dev libsqlite3-dev libxml2-dev strace libxtst-dev
    xvfb openbox xdotool x11-utils libx11-dev imagemagick
    dbus-daemon at-spi2-core libatspi2.0-dev
    desktop-file-utils file dpkg-dev fonts-dejavu-core curl xclip lintian python3
    libcli11-dev libstemmer-dev
)
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Another package manager (an unattended upgrade, another set-up) may hold apt's locks: wait for
# it, for SORVHELP_APT_LOCK_TIMEOUT seconds at most, instead of failing at once. apt-get install
# waits by itself; apt-get update does not, so it is tried again while the lock is held.
lock_wait=${SORVHELP_APT_LOCK_TIMEOUT:-300}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
waited=0
until $sudo apt-get -o DPkg::Lock::Timeout="$lock_wait" update -qq 2>"$log"; do
    if ! grep -q "Could not get lock" "$log" || [ "$waited" -ge "$lock_wait" ]; then
        cat "$log" >&2
        exit 1
    fi
    [ "$waited" -gt 0 ] ||
        echo "install-deps: another package manager holds apt's lock; waiting up to $lock_wait s" >&2
    sleep 5
    waited=$((waited + 5))
done
$sudo apt-get -o DPkg::Lock::Timeout="$lock_wait" install -y -qq --no-install-recommends \
    "${missing[@]}"
