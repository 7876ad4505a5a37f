#!/bin/sh
# Checks the platform layer's rooms by looking at every #include:
#  - only platform/os/ includes a POSIX or glibc header (the programs, the
#    add-in, platform/dos/, platform/term/ and tools/ do not; the tests may);
#  - the assistant (its console included) and the add-in include only
#    platform/dos/ headers of the platform;
#  - the assistant's console is zorvik's alone: neither platform/ nor the
#    add-in includes it, and it includes nothing of the assistant above it
#    (what it needs of the settings comes through console_setup.h);
#  - the assistant and the add-in share no code: neither includes the other;
#  - the add-in includes only its own end of the add-in channel, not the
#    host's (platform/dos/addin_host_side.h is for hosts);
#  - the platform and the tools include neither program's headers;
#  - the tools include platform/dos/ and platform/term/, not platform/os/;
#  - platform/term/ includes no platform/dos/ header (it lies below it), and
#    of platform/os/ only the iconv tables' codeset.h;
#  - platform/os/ includes neither platform/dos/ nor platform/term/;
#  - the system-call table's own header stays inside platform/os/.
# Prints each offending line and exits 1 when there is one.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

status=0
# $1: what is wrong; $2: the offending lines, if any.
check() {
  if [ -n "$2" ]; then
    printf '%s\n%s\n' "$1" "$2" >&2
    status=1
  fi
}

posix='unistd|fcntl|sys/[a-z_]+|termios|poll|dirent|signal|iconv|langinfo|locale|wchar|strings|pty|ftw|spawn|pwd|grp|dlfcn|pthread|semaphore|netdb|netinet/[a-z_]+|arpa/[a-z_]+|glob|fnmatch|wordexp|utime|sched|syslog|libgen'
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*'
# The lines of the sources under the folders that match the pattern.
includes() {
  pattern=$1
  shift
  find "$@" -type f \( -name '*.cc' -o -name '*.h' \) | sort |
    xargs grep -nE "$pattern" /dev/null || true
}

check "POSIX headers outside platform/os/:" \
  "$(includes "$include<($posix)\.h>" assistant addin platform/dos platform/term tools)"
check "platform headers other than platform/dos/ above the platform:" \
  "$(includes "$include\"platform/" assistant addin | grep -v '"platform/dos/' || true)"
check "the assistant's console included from platform/ or the add-in:" \
  "$(includes "$include\"assistant/console/" platform addin tools)"
check "the assistant and the add-in include each other:" \
  "$(includes "$include\"addin/" assistant; includes "$include\"assistant/" addin)"
check "the platform or the tools include a program's headers:" \
  "$(includes "$include\"(assistant|addin)/" platform tools)"
check "the tools include platform/os/:" \
  "$(includes "$include\"platform/os/" tools)"
check "the host's end of the add-in channel included from the add-in:" \
  "$(includes "$include\"platform/dos/addin_host_side\.h\"" addin)"
check "the assistant's console includes assistant headers outside it:" \
  "$(includes "$include\"assistant/" assistant/console | grep -v '"assistant/console/' || true)"
check "platform/term/ includes platform/dos/:" \
  "$(includes "$include\"platform/dos/" platform/term)"
check "platform/term/ includes platform/os/ other than codeset.h:" \
  "$(includes "$include\"platform/os/" platform/term | grep -v '"platform/os/codeset\.h"' || true)"
check "platform/os/ includes platform/dos/ or platform/term/:" \
  "$(includes "$include\"platform/(dos|term)/" platform/os)"
check "the system-call table's header outside platform/os/:" \
  "$(includes "$include\"platform/os/syscall\.h\"" assistant addin platform/dos platform/term tools tests)"

exit "$status"
