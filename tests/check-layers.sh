#!/usr/bin/env bash
# Fails on an include that points up the layers (README.md, "Layout"), naming the file and the line:
#   app/ -> the windows -> controls/ and core/ -> platform/
# A window folder never includes another; core/ includes no QtWidgets header.
#   tests/check-layers.sh [source-dir]
set -uo pipefail
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$src"

widgets=""
for dir in $(pkg-config --variable=includedir Qt6Widgets 2>/dev/null) /usr/include/x86_64-linux-gnu/qt6 /usr/include/qt6; do
  [ -d "$dir/QtWidgets" ] && { widgets=$dir/QtWidgets; break; }
done

layers="app mainwindow preferences update service controls core platform"
folders=$(for l in $layers; do [ -d "$l" ] && echo "$l"; done)
# shellcheck disable=SC2086
grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' $folders --include='*.h' --include='*.cpp' |
awk -v widgets="$( [ -n "$widgets" ] && ls "$widgets" | tr '\n' ' ')" '
BEGIN {
  # The folders a folder may include from.
  allowed["app"] = "app mainwindow preferences update service controls core platform"
  split("mainwindow preferences update service", windows, " ")
  for (i in windows) allowed[windows[i]] = windows[i] " controls core platform"
  allowed["controls"] = "controls platform"
  allowed["core"] = "core platform"
  allowed["platform"] = "platform"
  n = split(widgets, list, " ")
  for (i = 1; i <= n; i++) widget[list[i]] = 1
  failures = 0
}
{
  file = $0; sub(/:.*/, "", file)
  rest = substr($0, length(file) + 2)
  line = rest; sub(/:.*/, "", line)
  target = rest; sub(/^[^<"]*[<"]/, "", target); sub(/[>"].*/, "", target)
  layer = file; sub(/\/.*/, "", layer)
  # A quoted include may also name a file beside this one, or go up with "../".
  if (index($0, "\"")) {
    dir = file; sub(/\/[^\/]*$/, "", dir)
    if (target !~ /\// && system("test -f \"" dir "/" target "\"") == 0)
      target = dir "/" target
    else if (target ~ /^\.\.\//)
      target = dir "/" target
    while (target ~ /[^\/]+\/\.\.\//)
      sub(/[^\/]+\/\.\.\//, "", target)
  }
  if (index(target, "/")) {
    folder = target; sub(/\/.*/, "", folder)
    up = folder in allowed && index(" " allowed[layer] " ", " " folder " ") == 0
    if (up || (folder == "QtWidgets" && layer == "core")) {
      printf "%s:%s: %s/ may not include %s\n", file, line, layer, target
      failures++
    }
  } else if (layer == "core" && (target in widget)) {
    printf "%s:%s: core/ may not include the QtWidgets header <%s>\n", file, line, target
    failures++
  }
}
END {
  if (failures > 0) { printf "%d include(s) point up the layers\n", failures; exit 1 }
  print "layers: every include points down"
}'
