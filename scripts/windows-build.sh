#!/usr/bin/env bash
# Builds TSSL16.EXE, the Windows automation server, and the Windows test
# clients with mingw-w64. Two build folders:
#   build-com-native   the native generator (member table -> IDL) and its tests
#   build-windows      the cross build; TSSL16.EXE lands at its top
# Usage: scripts/windows-build.sh [--native-dir DIR] [--windows-dir DIR]
# Needs the packages of `scripts/install-deps.sh --windows`.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
native="$root/build-com-native"
windows="$root/build-windows"
while (($#)); do
  case "$1" in
    --native-dir) native=$2; shift 2 ;;
    --windows-dir) windows=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

for tool in x86_64-w64-mingw32-g++ x86_64-w64-mingw32-widl x86_64-w64-mingw32-windres; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh --windows" >&2; exit 1; }
done

cmake -S "$root/com" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$native" --target tessel_idlgen com_surface_test com_start_mode_test tessel_session_linux

cmake -S "$root/com" -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DTESSEL_IDLGEN="$native/tessel_idlgen" >/dev/null
cmake --build "$windows"
echo "built $windows/TSSL16.EXE"
