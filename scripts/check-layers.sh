#!/usr/bin/env bash
# Fails when a source includes a layer above its own. Dependencies point
# downwards only: base includes nothing of the project but itself and the
# public error header, host nothing above base, the engine nothing of the bus,
# the server or the Windows build; the public headers in include/tessel/ only
# each other; ICU is read by automation/variant alone.
#
#   scripts/check-layers.sh [ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# The bottom layer, by what it may include: everything else is above it.
base_allowed=("base/" "tessel/error.hpp")

# folder | include prefixes it must not use
rules=(
  "host|automation/ engine/ server/ tools/ clients/ com/"
  "automation|engine/ server/ tools/ clients/ com/"
  "engine|server/ automation/bus/ tools/ clients/ com/"
  "server|tools/ clients/ com/"
  # The executable's resources and the Windows build's generator reach the
  # engine only through the member table (server/interface), which links it.
  "server/resources|engine/"
  "com/idlgen|engine/"
)

# Public headers that still re-export an internal one, each until it has a
# public face of its own. A header listed here that no longer needs it fails
# the check too, so the list only shrinks.
public_exceptions=(
)

status=0
includes() {  # FILE... -> "file|included path" per quoted include
  grep -HoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$@" 2>/dev/null |
    sed -E 's/^([^:]+):.*"([^"]+)"/\1|\2/' || true
}

for rule in "${rules[@]}"; do
  folder=${rule%%|*}
  read -r -a banned <<<"${rule#*|}"
  mapfile -t files < <(find "$folder" -type f \( -name '*.hpp' -o -name '*.h' -o -name '*.cc' \))
  ((${#files[@]})) || continue
  while IFS='|' read -r file inc; do
    [[ -n "$file" ]] || continue
    for b in "${banned[@]}"; do
      if [[ "$inc" == "$b"* ]]; then
        echo "layering: $file includes \"$inc\" ($folder/ must not include $b)" >&2
        status=1
      fi
    done
  done < <(includes "${files[@]}")
done

mapfile -t files < <(find base -type f \( -name '*.hpp' -o -name '*.h' -o -name '*.cc' \))
while IFS='|' read -r file inc; do
  [[ -n "$file" ]] || continue
  allowed=0
  for a in "${base_allowed[@]}"; do
    [[ "$inc" == "$a"* ]] && allowed=1
  done
  if ((!allowed)); then
    echo "layering: $file includes \"$inc\" (base/ includes only ${base_allowed[*]})" >&2
    status=1
  fi
done < <(includes "${files[@]}")

# The text order is the variant's: only automation/variant reads ICU's
# collation (and tools/ names its version), so every shortcut that mirrors
# the order sits beside it.
for folder in base host engine server api sqlite clients com; do
  [[ -d "$folder" ]] || continue
  while IFS=: read -r file _; do
    [[ -n "$file" ]] || continue
    echo "layering: $file includes ICU (only automation/variant orders text)" >&2
    status=1
  done < <(grep -rlE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<unicode/' "$folder" \
             --include='*.hpp' --include='*.h' --include='*.cc' 2>/dev/null || true)
done

mapfile -t public < <(find include/tessel -type f -name '*.hpp' | sort)
used_exceptions=()
while IFS='|' read -r file inc; do
  [[ -n "$file" ]] || continue
  [[ "$inc" == tessel/* ]] && continue
  if printf '%s\n' "${public_exceptions[@]}" | grep -qxF "$file|$inc"; then
    used_exceptions+=("$file|$inc")
    continue
  fi
  echo "layering: public header $file includes the internal \"$inc\"" >&2
  status=1
done < <(includes "${public[@]}")
for e in "${public_exceptions[@]}"; do
  if ! printf '%s\n' "${used_exceptions[@]}" | grep -qxF "$e"; then
    echo "layering: \"$e\" is listed as an exception but no longer needed: remove it" >&2
    status=1
  fi
done

((status == 0)) && echo "layering: every include points downwards"
exit "$status"
