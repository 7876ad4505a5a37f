#!/bin/sh
# Builds the Debian package from the checkout: a Release build of the
# programs (without the tests) in build-deb/, or the folder given, with
# Debian's hardening flags, then CPack's DEB generator. Prints the name of
# the .deb on standard output (what the build says goes to standard error).
#
#   scripts/package.sh [BUILD-DIR]
#
# Needs cmake, g++, make and dpkg-dev (dpkg-shlibdeps computes Depends);
# the Maintainer field is "$DEBFULLNAME <$DEBEMAIL>" when both are set;
# ZORVIK_JOBS limits the jobs of the build (default: every processor).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-deb}

missing=
for tool in cmake make g++ dpkg-shlibdeps dpkg-buildflags; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "package.sh: missing:$missing (Debian: sudo apt-get install -y cmake g++ make dpkg-dev)" >&2
  exit 1
fi

set -- -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF
if [ -n "${DEBFULLNAME:-}" ] && [ -n "${DEBEMAIL:-}" ]; then
  set -- "$@" "-DZORVIK_MAINTAINER=$DEBFULLNAME <$DEBEMAIL>"
fi
# Debian's flags: the fortified functions, a stack protector, read-only
# relocations bound at start.
DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
export DEB_BUILD_MAINT_OPTIONS
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$root" -B "$build" "$@" \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >&2
cmake --build "$build" -j"${ZORVIK_JOBS:-$(nproc)}" >&2
(cd "$build" && cpack -G DEB) >&2
ls "$build"/zorvik_*_amd64.deb
