#!/usr/bin/env bash
# Installs what the build and the tests need, when it is missing (Debian 12, as root).
# Extra package names given as arguments are installed as well (the optional test stages
# name theirs).
set -euo pipefail
source "$(dirname "$0")/bounded.sh"
packages=(cmake ninja-build g++ libgtest-dev binutils python3 qt6-base-dev
  fonts-liberation qt6-translations-l10n libcli11-dev python3-numpy python3-vtk9 gmsh
  python3-dev pybind11-dev python3-pytest python3-matplotlib
  openmpi-bin libopenmpi-dev libscalapack-openmpi-dev libopenblas0-pthread help2man lintian "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}; run this script as root to install them." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  bounded "packages: apt-get update" 900 apt-get -o DPkg::Lock::Timeout=300 update -q
  bounded "packages: apt-get install" 1800 \
    apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "${missing[@]}"
fi
