#!/usr/bin/env bash
# Builds TSSL16.EXE with mingw-w64 and tests it under Wine in a fresh prefix:
# the Win32 host file layer and locale backend, the values at the COM
# boundary, the start message, registration and its removal (the registry before and
# after), the resources read back from the executable, a VBScript client, a
# VBScript client under a German user locale, a C++ client (late-bound and
# vtable), and the same database bytes from the
# Linux engine and the Windows server for one scripted session.
#
#   scripts/windows-test.sh [--no-build] [--keep]
#     --no-build  use the existing build-com-native and build-windows
#     --keep      keep the work folder (logs, registry dumps, databases)
#
# Exits non-zero on any failure. Every Wine command runs under a time-out
# and writes to a file (a pipe would wait for the server and wineserver,
# which inherit it). A script error under Wine's cscript ends the script
# silently with exit code 0, so each client must also end with its
# "<n> passed, 0 failed" line.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=1
keep=0
for arg in "$@"; do
  case "$arg" in
    --no-build) build=0 ;;
    --keep) keep=1 ;;
    *) echo "unknown argument: $arg" >&2; exit 2 ;;
  esac
done

start=$(date +%s)
native="$root/build-com-native"
windows="$root/build-windows"
if ((build)); then
  "$root/scripts/windows-build.sh" --native-dir "$native" --windows-dir "$windows"
fi
exe="$windows/TSSL16.EXE"
[[ -x "$exe" ]] || { echo "no $exe: build first" >&2; exit 1; }
for tool in wine wineboot wineserver; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh --windows" >&2; exit 1; }
done

# The generator's and the start-mode parser's own tests, natively.
for t in com_surface_test com_start_mode_test; do
  "$native/$t" --gtest_brief=1 >"${TMPDIR:-/tmp}/$t.log" 2>&1 ||
    { cat "${TMPDIR:-/tmp}/$t.log"; echo "FAIL $t" >&2; exit 1; }
done

# The identifiers, from the interface definition generated from the member
# table: the library's, the interface's, then the class's.
mapfile -t ids < <(grep -o 'uuid([0-9A-F-]*)' "$windows/generated/tessel.idl" | sed 's/uuid(\(.*\))/{\1}/')
libid=${ids[0]}
iid=${ids[1]}
clsid=${ids[2]}

work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-windows.XXXXXX")
unset DISPLAY
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  timeout 30 wineserver -w >/dev/null 2>&1 || true
  if ((keep)); then
    echo "work folder kept: $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

failures=0
pass() { echo "ok   $1"; }
fail() { echo "FAIL $1" >&2; failures=$((failures + 1)); }

# A Unix path as Wine's drive Z: sees it.
winpath() { local p=$1; echo "Z:${p//\//\\}"; }

# run NAME SECONDS COMMAND...: runs a Wine command with its output in NAME.log.
run() {
  local name=$1 secs=$2
  shift 2
  local rc=0
  timeout "$secs" "$@" >"$work/$name.log" 2>&1 || rc=$?
  return $rc
}

# The last line of a log, without the CR that Windows programs write.
last_line() { tr -d '\r' <"$work/$1.log" | sed '/^$/d' | tail -n 1; }

# client NAME PATTERN COMMAND...: rc 0 and a last line matching PATTERN.
client() {
  local name=$1 pattern=$2
  shift 2
  local rc=0
  run "$name" 120 "$@" || rc=$?
  local last
  last=$(last_line "$name")
  if ((rc == 0)) && [[ "$last" =~ $pattern ]]; then
    pass "$name: $last"
  else
    fail "$name (exit $rc): $last"
    tr -d '\r' <"$work/$name.log" | grep -E '^FAIL' >&2 || true
  fi
}

# script NAME ARGS...: a VBScript client. Wine's script host reports a script
# error only as a fixme line (and exits 0), so those lines are switched on
# and looked for as well.
script() {
  local name=$1
  shift
  client "$name" '^[0-9]+ passed, 0 failed$' env WINEDEBUG=-all,fixme+wscript wine cscript.exe //nologo "$@"
  if grep -q 'OnScriptError\|ParseScriptText failed' "$work/$name.log"; then
    fail "$name: the script host reported a script error"
  fi
}

reg_has() { timeout 30 wine reg query "$1" >/dev/null 2>&1; }

# Every key registration writes, in both registry views.
registration_keys=(
  "HKCR\\TesselServer16.tessel"
  "HKCR\\CLSID\\$clsid"
  "HKCR\\TypeLib\\$libid"
  "HKCR\\Interface\\$iid"
  "HKLM\\Software\\Wow6432Node\\Classes\\Interface\\$iid"
)

t0=$(date +%s)
run wineboot 180 wineboot --init || { cat "$work/wineboot.log" >&2; fail "wineboot"; exit 1; }
# wineboot returns before the prefix is ready; COM activation hangs until it is.
timeout 180 wineserver -w || { fail "wineserver -w after wineboot"; exit 1; }
t1=$(date +%s)
echo "prefix ready in $((t1 - t0)) s"

# Started directly, the server refuses with its message; the test switch
# reports the box instead of showing it.
run start_message 60 wine "$exe" /ReportStartMessage || fail "start message: exit code"
expected=$'TSSL32\nThis application must be started as an Ole Server. The program will now end.\n0x00000000'
if [[ "$(tr -d '\r' <"$work/start_message.log")" == "$expected" ]]; then
  pass "start message: title TSSL32, the text, OK button only, no icon"
else
  fail "start message: $(cat "$work/start_message.log")"
fi

# Without the switch the box cannot be shown here (no display), so only the
# ending is seen: the process ends at once and serves nothing.
if run direct_start 60 wine "$exe"; then
  pass "a direct start ends"
else
  fail "a direct start did not end cleanly"
fi

# Registry before registration: nothing.
for key in "${registration_keys[@]}"; do
  if reg_has "$key"; then fail "registered before /RegServer: $key"; fi
done

for round in 1 2; do
  run "regserver$round" 60 wine "$exe" /RegServer || fail "/RegServer (round $round)"
done
for key in "${registration_keys[@]}"; do
  if ! reg_has "$key"; then fail "not registered after /RegServer: $key"; fi
done
timeout 30 wine reg query "HKCR\\TesselServer16.tessel" /s >"$work/registry-after-regserver.txt" 2>&1 || true
{
  timeout 30 wine reg query "HKCR\\CLSID\\$clsid" /s
  timeout 30 wine reg query "HKCR\\TypeLib\\$libid" /s
  timeout 30 wine reg query "HKCR\\Interface\\$iid" /s
} >>"$work/registry-after-regserver.txt" 2>&1 || true
reg_file=$(tr -d '\r' <"$work/registry-after-regserver.txt")
echo "---- registry after /RegServer"
sed '/^$/d' <<<"$reg_file"
echo "----"
for want in \
  "HKEY_CLASSES_ROOT\\TesselServer16.tessel\\CLSID" \
  "REG_SZ    $clsid" \
  "HKEY_CLASSES_ROOT\\CLSID\\$clsid\\LocalServer32" \
  "REG_SZ    \"$(winpath "$exe")\"" \
  "REG_SZ    TesselServer16.tessel" \
  "REG_SZ    $libid" \
  "HKEY_CLASSES_ROOT\\TypeLib\\$libid\\1.0\\409\\win64" \
  "HKEY_CLASSES_ROOT\\Interface\\$iid\\ProxyStubClsid32" \
  "REG_SZ    {00020424-0000-0000-C000-000000000046}"; do
  if grep -qF -- "$want" <<<"$reg_file"; then pass "registered: $want"; else fail "registry lacks: $want"; fi
done

mkdir -p "$work/env"
client win32_env '^[0-9]+ passed, 0 failed$' wine "$windows/win32_env_test.exe" "$(winpath "$work/env")"
# Appends under a file-size limit of 16 MiB, its signal ignored as a shell
# under a limit leaves it, so the write that meets the limit writes part of
# its bytes and returns.
mkdir -p "$work/limit"
client win32_env_limit '^[0-9]+ passed, 0 failed$' bash -c 'trap "" XFSZ; ulimit -f 16384; exec wine "$1" --file-size-limit "$2" 16777216' \
  _ "$windows/win32_env_test.exe" "$(winpath "$work/limit")"
client locale_win32 '^[0-9]+ passed, 0 failed$' wine "$windows/locale_win32_test.exe"
client com_values '^[0-9]+ passed, 0 failed$' wine "$windows/com_value_test.exe"
client resources '^[0-9]+ passed, 0 failed$' wine "$windows/resources_test.exe" "$(winpath "$exe")"

mkdir -p "$work/vbs" "$work/cpp" "$work/session"
script vbscript "$(winpath "$root/tests/windows/client_test.vbs")" "$(winpath "$work/vbs")\\"
# Wine takes the user's locale from the Unix locale of the process that
# starts it; the server, started by the client, inherits it.
mkdir -p "$work/locale"
LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 \
  script locale_de "$(winpath "$root/tests/windows/locale_test.vbs")" "$(winpath "$work/locale")\\"
client cpp_client '^[0-9]+ passed, 0 failed, [0-9]+ skipped$' \
  wine "$windows/com_client_test.exe" "$(winpath "$work/cpp")\\"

# One scripted session, in process on Linux and through the Windows server.
"$native/tessel_session_linux" "$work/session/linux.tdb" >"$work/session_linux.log" 2>&1 ||
  fail "Linux session: $(cat "$work/session_linux.log")"
client session_com '^session done$' wine "$windows/session_com.exe" "$(winpath "$work/session/windows.tdb")"
if cmp "$work/session/linux.tdb" "$work/session/windows.tdb" >"$work/cmp.log" 2>&1; then
  pass "the Linux and Windows builds wrote the same $(stat -c %s "$work/session/linux.tdb") bytes"
else
  fail "the session files differ: $(cat "$work/cmp.log")"
fi

for round in 1 2; do
  run "unregserver$round" 60 wine "$exe" /UnregServer || fail "/UnregServer (round $round)"
done
clean=1
for key in "${registration_keys[@]}"; do
  if reg_has "$key"; then
    fail "left in the registry after /UnregServer: $key"
    clean=0
  fi
done
if ((clean)); then
  pass "registry clean after /UnregServer: none of ${registration_keys[*]} exists"
fi

end=$(date +%s)
if ((failures)); then
  echo "windows tests: $failures failed ($((end - start)) s)" >&2
  exit 1
fi
echo "windows tests: all passed ($((end - start)) s)"
