#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the program need.
# Does nothing when every package is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libdeflate-dev libjpeg62-turbo-dev
  libcairo2-dev libfontconfig-dev fonts-dejavu-core
  libx11-dev libxext-dev libxtst-dev libxfixes-dev xvfb xauth
  libssl-dev libxml2-dev
  clang lld clang-format clang-tidy libclang-rt-14-dev python3
  libsqlite3-dev unixodbc-dev odbcinst libsqliteodbc
  libasound2-dev libmpg123-dev libmp3lame-dev sox libsox-fmt-mp3
  zbar-tools xclip xdg-utils openbox x11-utils xdotool
  libuemf-dev emf2svg poppler-utils libcups2-dev cups-daemon
  libsodium-dev libcap2-bin
  libcurl4-openssl-dev libespeak-ng-dev
  libxlsxwriter-dev python3-openpyxl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
