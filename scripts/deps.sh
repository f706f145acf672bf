#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing ELVBase need.
set -euo pipefail
packages=(build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools
          libgtest-dev libgmock-dev libbenchmark-dev dbus dbus-daemon python3-dbus libsystemd-dev libglib2.0-bin systemd
          fonts-dejavu-core fonts-liberation qt6-translations-l10n xvfb xauth
          clang-14 libclang-rt-14-dev libfuzzer-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
