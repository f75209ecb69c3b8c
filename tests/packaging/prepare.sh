#!/usr/bin/env bash
# Makes what the packaging tests look at, in <work>, from the build in
# <build>, the way a user gets Tessel:
#   prefix/        cmake --install into a temporary prefix
#   find-package/  tests/packaging/consumer built with find_package(Tessel)
#   pkg-config/    the same programs built with a compiler and pkg-config only
#   venv/          pip install of the Python client (laid out in the build
#                  folder, its table written from the member table) into a virtual environment
#                  that sees the system's python3-dbus
#   deb/           cpack -G DEB
#
#   [CMAKE=cmake CPACK=cpack] prepare.sh <build> <work> <source> <c++ compiler> <python3> <library folder>
set -euo pipefail
build=$1 work=$2 source=$3 cxx=$4 python=$5 libdir=$6
cmake=${CMAKE:-cmake} cpack=${CPACK:-cpack}
consumer=$source/tests/packaging/consumer

rm -rf "$work"
mkdir -p "$work"
log=$work/prepare.log
step() {
  echo "== $*" >>"$log"
  "$@" >>"$log" 2>&1 || { echo "failed: $*" >&2; tail -n 40 "$log" >&2; exit 1; }
}

step "$cmake" --install "$build" --prefix "$work/prefix"

# Nothing of the build or source tree may be reachable from the consumers:
# only the prefix.
step "$cmake" -S "$consumer" -B "$work/find-package" -G Ninja \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
step "$cmake" --build "$work/find-package"

export PKG_CONFIG_PATH=$work/prefix/$libdir/pkgconfig
mkdir -p "$work/pkg-config"
build_with_pkg_config() {
  local program=$1 package=$2
  # shellcheck disable=SC2046  # pkg-config prints words to split
  "$cxx" -std=c++20 -o "$work/pkg-config/$program" "$consumer/$program.cc" \
    $(pkg-config --cflags --libs "$package")
}
step build_with_pkg_config engine_session tessel
step build_with_pkg_config table_session tessel
step build_with_pkg_config client_session tessel-client

# pip builds in the folder it is given; a copy keeps the source tree clean.
cp -r "$build/clients/python/tessel-client" "$work/python-source"
rm -rf "$work/python-source/build" "$work/python-source"/*.egg-info
step "$python" -m venv --system-site-packages "$work/venv"
# No index is reachable: the build backend is the system's setuptools.
step "$work/venv/bin/pip" install --no-index --no-build-isolation "$work/python-source"

step "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb"
rm -rf "$work/deb/_CPack_Packages"
