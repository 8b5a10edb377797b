#!/usr/bin/env bash
# Checks that a built library exports exactly the wm_ functions that the
# core defines (listed one a line in the exports file).
#   check_exports.sh linux libtessra.so exports.txt
#   check_exports.sh win32 tessra.dll exports.txt   (also: a PE32 image that
#                                                    does not import wmvcore.dll)
#   check_exports.sh win64 tessra.dll exports.txt   (the same for a PE32+ image)
set -euo pipefail
kind=$1 library=$2 expected_file=$3
expected=$(grep -v '^$' "$expected_file" | sort)
case "$kind" in
linux)
  actual=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TtWwDdBbRrVvi]$/ {print $3}' | grep -v -E '^(_init|_fini)$' | sort)
  ;;
win32 | win64)
  if [ "$kind" = win32 ]; then
    objdump=i686-w64-mingw32-objdump format=pei-i386 magic=010b header=PE32
  else
    objdump=x86_64-w64-mingw32-objdump format=pei-x86-64 magic=020b header=PE32+
  fi
  dump=$("$objdump" -p "$library")
  grep -q "file format $format\$" <<<"$dump" || { echo "not a $header ($format) image"; exit 1; }
  grep -q "Magic[[:space:]]*$magic" <<<"$dump" || { echo "not a $header optional header"; exit 1; }
  if grep -i -q 'DLL Name: wmvcore.dll' <<<"$dump"; then
    echo "tessra.dll imports wmvcore.dll; it must load it at attach"; exit 1
  fi
  imports=$(grep 'DLL Name:' <<<"$dump" | awk '{print tolower($3)}' | sort)
  for dll in $imports; do
    case "$dll" in
    libgcc*|libstdc++*|libwinpthread*) echo "tessra.dll needs the toolchain's $dll"; exit 1 ;;
    esac
  done
  actual=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {t=1; next} t && NF==0 {t=0} t {print $NF}' <<<"$dump" | sort)
  ;;
*) echo "usage: $0 linux|win32|win64 LIBRARY EXPORTS"; exit 2 ;;
esac
if [ "$actual" != "$expected" ]; then
  echo "exports differ from the functions built"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "exports ok: $(wc -l <<<"$actual") functions"
