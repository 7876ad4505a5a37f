#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-test/ and runs the whole test suite, then the same in a Release build
# in build-rel/ (the faster programs meet other timings: a screen goes out in
# fewer writes); exits with the first failing ctest's status.
#
# What the build and the tests need is installed first when it is missing:
# as root with apt-get, otherwise the script says what to install and stops.
# vim is wanted by the tests of the sample editor batch, which are skipped
# without it, and dpkg-dev and lintian by the test of the Debian package:
# as root they are installed, otherwise only named.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

packages=(cmake g++ libgtest-dev libvterm-dev pkg-config tmux man-db neovim vim dpkg-dev lintian)

missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v make >/dev/null 2>&1 || missing+=(make)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
command -v pkg-config >/dev/null 2>&1 || missing+=(pkg-config)
pkg-config --exists vterm 2>/dev/null || missing+=(libvterm-dev)
command -v tmux >/dev/null 2>&1 || missing+=(tmux)
command -v man >/dev/null 2>&1 || missing+=(man-db)
command -v nvim >/dev/null 2>&1 || missing+=(neovim)
if ! command -v vim >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then
    missing+=(vim)
  else
    echo "vim is not installed: the tests of the editor batch with vim and of the Vim host are skipped." >&2
  fi
fi
for tool in dpkg-shlibdeps:dpkg-dev lintian:lintian; do
  if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ]; then
      missing+=("${tool#*:}")
    else
      echo "${tool#*:} is not installed: the test of the Debian package is skipped or checks less." >&2
    fi
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "The tests need these Debian packages: ${missing[*]}" >&2
    echo "Install them, e.g.: sudo apt-get install -y ${packages[*]} make" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y "${packages[@]}" make </dev/null
fi

jobs="$(nproc)"
cmake -S "$root" -B "$root/build-test" -DZORVIK_SANITIZE=ON -DZORVIK_TESTS=ON
cmake --build "$root/build-test" -j"$jobs"

status=0
ctest --test-dir "$root/build-test" --output-on-failure -j"$jobs" --timeout 300 || status=$?

cmake -S "$root" -B "$root/build-rel" -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=ON
cmake --build "$root/build-rel" -j"$jobs"
release=0
ctest --test-dir "$root/build-rel" --output-on-failure -j"$jobs" --timeout 300 || release=$?
[ "$status" -ne 0 ] || status=$release
exit "$status"
