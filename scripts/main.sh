#!/usr/bin/env bash
# Builds Tessel and runs the main job: a whole client session through the
# real server on the D-Bus session bus. With no session bus running it starts
# a private one for the job (its configuration and the registration live in
# build/main-job/); on a running session bus it registers the server in the
# user's data home ($XDG_DATA_HOME, default ~/.local/share), as
# `tssl16 -RegServer` always does.
#
#   bash scripts/main.sh [database file]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
job="$root/build/main-job"
python=/usr/bin/python3   # Debian's, which has python3-dbus

if [[ "${1:-}" != "--on-private-bus" ]]; then
  scripts/install-deps.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j "$(nproc)" --target tssl16 tessel_python_client

  session_running() {
    [[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]] &&
      dbus-send --session --dest=org.freedesktop.DBus --print-reply \
        /org/freedesktop/DBus org.freedesktop.DBus.GetId >/dev/null 2>&1
  }
  if ! session_running; then
    echo "No session bus is running: starting a private one for this job."
    rm -rf "$job"
    mkdir -p "$job/data/dbus-1/services"
    cat >"$job/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$job</listen>
  <servicedir>$job/data/dbus-1/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    export XDG_DATA_HOME="$job/data"
    # dbus-run-session reports a harmless "Failed to set fd limit" here.
    exec dbus-run-session --config-file="$job/bus.conf" -- bash "$0" --on-private-bus "$@"
  fi
else
  shift
fi

database="${1:-$(mktemp -d)/cities.tdb}"
echo "Registering the server: build/server/startup/tssl16 -RegServer"
./build/server/startup/tssl16 -RegServer
echo "Client session (clients/python/examples/session.py) on $database:"
"$python" build/clients/python/tessel-client/examples/session.py "$database"
