#!/usr/bin/env bash
# Fails on an include that points up the layers (README.md, "Layout"), naming the file and the line:
#   app/ -> the windows -> controls/ and core/ -> platform/
# A window folder never includes another; core/ includes no QtWidgets header.
#   tests/check-layers.sh [source-dir]
set -uo pipefail
src=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$src"

allowed() {  # the folders a folder may include from
  case $1 in
    app) echo "app mainwindow preferences update service controls core platform" ;;
    mainwindow|preferences|update|service) echo "$1 controls core platform" ;;
    controls) echo "controls platform" ;;
    core) echo "core platform" ;;
    platform) echo "platform" ;;
  esac
}

widgets=""
for dir in $(pkg-config --variable=includedir Qt6Widgets 2>/dev/null) /usr/include/x86_64-linux-gnu/qt6 /usr/include/qt6; do
  [ -d "$dir/QtWidgets" ] && { widgets=$dir/QtWidgets; break; }
done

failures=0
for layer in app mainwindow preferences update service controls core platform; do
  [ -d "$layer" ] || continue
  ok=" $(allowed "$layer") "
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/' <<<"$text")
    case $target in
      */*)
        folder=${target%%/*}
        # Only our own folders are layers; Qt's and the system's headers are checked below.
        [ -n "$(allowed "$folder")" ] || [ "$folder" = QtWidgets ] || continue
        if [ "$folder" = QtWidgets ] || [[ $ok != *" $folder "* ]]; then
          echo "$file:$line: $layer/ may not include $target"
          failures=$((failures + 1))
        fi ;;
      *)
        if [ "$layer" = core ] && [ -n "$widgets" ] && [ -e "$widgets/$target" ]; then
          echo "$file:$line: core/ may not include the QtWidgets header <$target>"
          failures=$((failures + 1))
        fi ;;
    esac
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$layer" --include='*.h' --include='*.cpp')
done

if [ "$failures" -gt 0 ]; then
  echo "$failures include(s) point up the layers"
  exit 1
fi
echo "layers: every include points down"
