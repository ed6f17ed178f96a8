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
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
