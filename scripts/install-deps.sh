#!/usr/bin/env bash
# Installs the Debian packages that building and testing Tessel need.
# Idempotent: packages already present are left alone, and apt is not
# touched at all when nothing is missing. As root it installs; otherwise it
# prints the command to run.
#
#   scripts/install-deps.sh            build, tests, benchmarks, fuzzers
#   scripts/install-deps.sh --windows  also the Windows cross build (mingw-w64, Wine)
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config   # toolchain
  libgtest-dev libgmock-dev                      # unit tests
  libbenchmark-dev libsqlite3-dev sqlite3        # benchmarks (SQLite and its shell are the peers measured against)
  libicu-dev                                     # locale collation of texts
  libsystemd-dev dbus-daemon dbus-bin            # the sd-bus transport and a private bus for tests
  python3 python3-dbus                           # the Python client and its tests
  pybind11-dev python3-dev                       # the in-process Python module
  locales                                        # en_US and de_DE for the locale tests
  clang libclang-rt-14-dev                       # libFuzzer and the sanitizer runtimes
  libcli11-dev libfmt-dev                        # the tessel command line: argument parsing, formatting
  postgresql                                     # a real server to load `tessel export --sql` into, in the tests
)
if [[ "${1:-}" == "--windows" ]]; then
  packages+=(wine wine64 g++-mingw-w64-x86-64-win32 mingw-w64-tools)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "Tessel needs these Debian packages; install them with:" >&2
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The locale tests read en_US and de_DE through glibc's locale data.
want_locales=(en_US.UTF-8 de_DE.UTF-8)
have=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')
need_gen=0
for l in "${want_locales[@]}"; do
  norm=$(echo "$l" | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')
  grep -qx "$norm" <<<"$have" || need_gen=1
done
if ((need_gen)); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "The locale tests need ${want_locales[*]}: enable them in /etc/locale.gen and run locale-gen." >&2
  else
    for l in "${want_locales[@]}"; do
      grep -q "^${l} UTF-8" /etc/locale.gen 2>/dev/null || echo "${l} UTF-8" >>/etc/locale.gen
    done
    locale-gen >/dev/null
  fi
fi
