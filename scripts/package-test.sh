#!/usr/bin/env bash
# Installs the Debian package into this machine and uses it as any user
# would, then removes it and checks that nothing is left behind:
#   1. cpack -G DEB from the build in $TESSEL_BUILD_DIR (default build/):
#      tessel, and python3-tessel for the Python module;
#   2. dpkg -i of both packages;
#   3. on a private session bus that reads the standard session service
#      folders, with an empty data home (nobody ran -RegServer): programs
#      built against /usr with find_package and with pkg-config, and the
#      Python example session, each activating /usr/bin/tssl16 by name, and
#      the tessel module imported by Debian's python3 with no path given,
#      in process and on the server;
#   4. dpkg --purge (the library's ldconfig scripts would keep a package
#      removed with -r listed until purged), then the same files under /usr, /etc, /opt and dpkg's
#      package database as before the install, and no server left running.
# Needs root, and refuses to run when a package named tessel is installed.
#
#   bash scripts/package-test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${TESSEL_BUILD_DIR:-$root/build}
python=/usr/bin/python3   # Debian's, which has python3-dbus
server=/usr/bin/tssl16

if [[ $(id -u) -ne 0 ]]; then
  echo "package-test: dpkg -i needs root" >&2
  exit 1
fi
if dpkg-query -W -f='${Status}' tessel 2>/dev/null | grep -q "installed"; then
  echo "package-test: a tessel package is installed already; remove it first (dpkg -r tessel)" >&2
  exit 1
fi

work=$(mktemp -d /tmp/tessel-package-test-XXXXXX)
installed=0
cleanup() {
  if ((installed)); then
    echo "package-test: failed; removing the package again" >&2
    dpkg --purge python3-tessel tessel >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== build and package ($build)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Everything: the packages hold every installed target, so a list here would
# fall behind the install rules.
cmake --build "$build" -j "$(nproc)" >/dev/null
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null
deb=$(ls "$work"/deb/tessel_*.deb)
python_deb=$(ls "$work"/deb/python3-tessel_*.deb)
echo "built $(basename "$deb") and $(basename "$python_deb")"

snapshot() {
  find /usr /etc /opt /var/lib/dpkg/info -xdev 2>/dev/null | sort
}
snapshot >"$work/before"

echo "== dpkg -i"
installed=1
dpkg -i "$deb" "$python_deb"
dpkg-query -W -f='${Status}\n' tessel python3-tessel | grep -vqx "install ok installed" &&
  { echo "package-test: the packages are not both installed" >&2; exit 1; }

echo "== clients of the installed package"
# Built against /usr alone: no prefix path, no pkg-config path.
consumer=$root/tests/packaging/consumer
cmake -S "$consumer" -B "$work/find-package" -G Ninja -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
cmake --build "$work/find-package" >/dev/null
mkdir -p "$work/pkg-config"
# shellcheck disable=SC2046  # pkg-config prints words to split
c++ -std=c++20 -o "$work/pkg-config/client_session" "$consumer/client_session.cc" \
  $(pkg-config --cflags --libs tessel-client)

# A user who never registered anything, on a bus configured as a session bus
# is: the services folders of the data home and of every system data folder.
mkdir -p "$work/home"
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$work</listen>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
cat >"$work/session.sh" <<'SESSION'
set -euo pipefail
work=$1 root=$2 python=$3 server=$4 build=$5
fail() { echo "package-test: $*" >&2; exit 1; }

# The process the bus starts for the name, while an instance holds it.
started=$("$python" - "$server" <<'PY'
import os, sys, dbus
bus = dbus.SessionBus()
name = "TesselServer16.tessel"
path = bus.get_object(name, "/TesselServer16/tessel").CreateInstance(
    dbus_interface="TesselServer16.ClassFactory")
pid = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus").GetConnectionUnixProcessID(
    name, dbus_interface="org.freedesktop.DBus")
print(os.readlink("/proc/%d/exe" % pid))
dbus.Interface(bus.get_object(name, path), "TesselServer16.Object").Release()
PY
)
[[ "$started" == "$server" ]] || fail "the bus started $started, not $server"
echo "the bus starts $started"

for program in find-package/client_session pkg-config/client_session; do
  out=$("$work/$program" TesselServer16.tessel "$work/$(dirname "$program").tdb")
  grep -qx "found Parma at 3" <<<"$out" || fail "$program: $out"
  echo "$program: $(tr '\n' ';' <<<"$out")"
done
engine=$("$work/find-package/engine_session" "$work/engine.tdb")
[[ "$engine" == "$("$work/find-package/client_session" "{4A223F81-8ECE-4D56-AC98-EDFE4B35CE9C}" "$work/by-id.tdb")" ]] ||
  fail "the session through the server differs from the one in process"

# The client as the build lays it out, its table written from the member table.
out=$("$python" "$build/clients/python/tessel-client/examples/session.py" "$work/python.tdb")
grep -q "found Paris at record 1" <<<"$out" || fail "python example: $out"
echo "python example: $(wc -l <<<"$out") lines, $(grep -c found <<<"$out") found"

/usr/bin/tessel schema "$work/python.tdb" | grep -q City || fail "tessel schema on the database"

for backend in local bus; do
  mkdir -p "$work/module-$backend"
  PYTHONDONTWRITEBYTECODE=1 "$python" "$root/python/tests/session.py" "$backend" "$work/module-$backend" \
    >"$work/module-$backend.txt" || fail "the tessel module ($backend): $(tail -n 5 "$work/module-$backend.txt")"
done
cmp -s "$work/module-local.txt" "$work/module-bus.txt" || fail "the tessel module's session differs on the bus"
echo "tessel module: $(wc -l <"$work/module-local.txt") lines, the same in process and on the bus"
[[ -z "$(ls -A "$HOME")" ]] || fail "the session wrote into the data home: $(ls -A "$HOME")"
SESSION
env -u XDG_DATA_DIRS -u DBUS_SESSION_BUS_ADDRESS HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" \
  dbus-run-session --config-file="$work/bus.conf" -- \
  bash "$work/session.sh" "$work" "$root" "$python" "$server" "$build" 2> >(grep -v "Failed to set fd limit" >&2)

# The server ends with its last instance; give it a moment.
for _ in $(seq 50); do
  running=0
  for exe in /proc/[0-9]*/exe; do
    [[ "$(readlink "$exe" 2>/dev/null)" == "$server"* ]] && running=1
  done
  ((running)) || break
  sleep 0.1
done
((running == 0)) || { echo "package-test: $server still runs after the session" >&2; exit 1; }

echo "== dpkg --purge"
dpkg --purge python3-tessel tessel
installed=0
if dpkg-query -W -f='${Status}\n' tessel 2>/dev/null | grep -q "installed"; then
  echo "package-test: dpkg still lists tessel: $(dpkg-query -W -f='${Status}' tessel)" >&2
  exit 1
fi
snapshot >"$work/after"
if ! diff "$work/before" "$work/after"; then
  echo "package-test: the files above differ from before the install" >&2
  exit 1
fi
echo "package-test: installed, used and removed cleanly"
