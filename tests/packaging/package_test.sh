#!/bin/sh
# Builds the Debian package with scripts/package.sh in a scratch folder and
# checks its control fields and its files; the installed zorvik-init must
# find the packaged examples. Without dpkg-deb (and dpkg-dev) the test is
# skipped with a notice (exit status 77).
#
#   package_test.sh SOURCE-DIR
set -u
source=$1
for tool in dpkg-deb dpkg-shlibdeps dpkg-buildflags; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (Debian: dpkg-dev)"
    exit 77
  fi
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! deb=$(ZORVIK_JOBS=4 sh "$source/scripts/package.sh" "$scratch/build" 2>"$scratch/build.log"); then
  tail -40 "$scratch/build.log"
  echo "FAIL: scripts/package.sh failed"
  exit 1
fi
version=$(sed -n 's/^project(zorvik VERSION \([0-9.]*\) .*/\1/p' "$source/CMakeLists.txt")
[ -n "$version" ] || fail "no version in project() of CMakeLists.txt"
[ "$deb" = "$scratch/build/zorvik_${version}_amd64.deb" ] || fail "package named '$deb'"

grep -q "zorvik_${version}_amd64\.deb" "$source/README.md" || fail "the README does not name zorvik_${version}_amd64.deb"

field() { dpkg-deb -f "$deb" "$1"; }
# The control fields: name, version, architecture, relations.
while read -r name expected; do
  got=$(field "$name")
  [ "$got" = "$expected" ] || fail "$name is '$got', expected '$expected'"
done <<EOF_FIELDS
Package zorvik
Version $version
Architecture amd64
Suggests neovim, vim
Recommends
EOF_FIELDS
depends=$(field Depends)
case $depends in
*"libc6 (>= "*) ;;
*) fail "Depends without libc6 and its version: '$depends'" ;;
esac
case $depends in
*asan* | *ubsan* | *gtest* | *vterm* | *cmake* | *tmux*) fail "Depends names what only the build or the tests need: '$depends'" ;;
esac
case $(field Maintainer) in
?*" <"?*@?*">") ;;
*) fail "Maintainer is not 'name <address>': '$(field Maintainer)'" ;;
esac
# The description: a synopsis line, then an extended part.
synopsis=$(field Description | head -n 1)
[ -n "$synopsis" ] && [ ${#synopsis} -le 80 ] || fail "Description's first line: '$synopsis'"
[ "$(field Description | wc -l)" -gt 2 ] || fail "Description has no extended part"

# The files.
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$scratch/files"
expected="/usr/bin/zorvik /usr/bin/zorvik-init /usr/bin/zova /usr/bin/zova-host
/usr/share/man/man1/zorvik.1.gz /usr/share/man/man1/zova.1.gz
/usr/share/man/man1/zorvik-init.1.gz /usr/share/man/man1/zova-host.1.gz
/usr/share/man/man5/zorvik.cfg.5.gz /usr/share/man/man5/zova.cfg.5.gz
/usr/share/doc/zorvik/copyright /usr/share/doc/zorvik/changelog.gz
/usr/share/bash-completion/completions/zorvik /usr/share/bash-completion/completions/zorvik-init
/usr/share/zorvik/nvim/plugin/zova.lua /usr/share/zorvik/nvim/lua/zova/init.lua
/usr/share/zorvik/examples/Zorvik.CFG /usr/share/zorvik/examples/ZOVA.CFG
/usr/share/zorvik/examples/hglog.env /usr/share/zorvik/examples/zorvik_e
/usr/share/zorvik/examples/QSEL /usr/share/zorvik/examples/pcvan_board.log"
if [ -d "$source/editors/vim" ]; then
  expected="$expected $(cd "$source/editors" && find vim -type f | sed 's|^|/usr/share/zorvik/|')"
fi
for file in $expected; do
  grep -qx "$file" "$scratch/files" || fail "$file is not in the package"
done
if grep '^/usr/share/man/.*[^z]$' "$scratch/files" | grep -v '/$' >"$scratch/plain"; then
  fail "manual pages not gzip'd: $(cat "$scratch/plain")"
fi
if grep -v '^/usr/' "$scratch/files" | grep -qv '^/$'; then
  fail "files outside /usr: $(grep -v '^/usr/' "$scratch/files")"
fi

dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root
head -n 1 "$root/usr/share/doc/zorvik/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
gzip -dc "$root/usr/share/doc/zorvik/changelog.gz" | head -n 1 | grep -q "^zorvik ($version) " ||
  fail "the changelog's newest entry is not $version"
if command -v readelf >/dev/null 2>&1; then
  for program in zorvik zova zova-host; do
    if readelf -S "$root/usr/bin/$program" | grep -q '\.symtab'; then
      fail "$program is not stripped"
    fi
  done
fi
# The packaged zorvik-init finds the packaged examples.
if ! env -u ZORVIK_EXAMPLES "$root/usr/bin/zorvik-init" "$scratch/mine" >"$scratch/init.log" 2>&1; then
  fail "zorvik-init of the package: $(cat "$scratch/init.log")"
elif ! cmp -s "$scratch/mine/hglog.env" "$source/examples/hglog.env"; then
  fail "zorvik-init of the package did not copy the examples"
fi

# A program that answers --version in the usual form ("zorvik 1.0.0")
# gives the package's version; one that does not yet is only named.
for program in zorvik zova zorvik-init; do
  if answer=$(timeout 10 "$root/usr/bin/$program" --version </dev/null 2>/dev/null) &&
    [ "${answer#"$program "}" != "$answer" ]; then
    case $(printf '%s\n' "$answer" | head -n 1) in
    *"$version"*) ;;
    *) fail "$program --version: '$answer', expected $version" ;;
    esac
  else
    echo "note: $program has no --version answer to check"
  fi
done

if command -v lintian >/dev/null 2>&1; then
  if lintian "$deb" >"$scratch/lintian.log" 2>&1; then :; fi
  if grep '^E:' "$scratch/lintian.log"; then fail "lintian reports errors"; fi
fi

[ "$failures" -eq 0 ] || exit 1
echo "built and checked $(basename "$deb")"
