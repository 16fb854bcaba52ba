#!/usr/bin/env bash
# Installs everything the project needs on a Debian machine (bookworm):
# compilers for x86_64 and armhf, clang with libFuzzer and its sanitizer
# runtimes (the fuzz preset), qemu-user, CMake, Ninja, GoogleTest sources,
# Google Benchmark (and pugixml, which the benchmark compares libxml2 with),
# the host's libraries for both architectures, and what the
# tests of the runner and the packages use (xmllint, a JSON library, dpkg-dev
# for the packages' dependencies), libmodbus for the drive controller and its
# simulator, and mbpoll and pymodbus as independent Modbus peers. Safe to run
# again: it installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  g++-arm-linux-gnueabihf qemu-user
  googletest libbenchmark-dev linux-perf libpugixml-dev
  libsqlite3-dev libxml2-dev
  libxml2-utils nlohmann-json3-dev dpkg-dev
  libmodbus-dev mbpoll python3-pymodbus python3-serial python3-serial-asyncio
  libc6:armhf libstdc++6:armhf libsqlite3-dev:armhf libxml2-dev:armhf libmodbus-dev:armhf
)

sudo_if_needed() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

if ! dpkg --print-foreign-architectures | grep -qx armhf; then
  sudo_if_needed dpkg --add-architecture armhf
  updated=no
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ] || [ "${updated:-}" = no ]; then
  echo "Installing: ${missing[*]:-(package lists only)}"
  sudo_if_needed apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi
