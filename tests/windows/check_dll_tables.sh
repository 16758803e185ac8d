#!/usr/bin/env bash
# Checks a DLL's tables with objdump -p: it exports exactly the names given,
# and imports only Windows system DLLs (no MinGW run-time DLL).
# usage: check_dll_tables.sh OBJDUMP DLL EXPORT...
set -euo pipefail
objdump=$1
dll=$2
shift 2

# The DLLs a Windows installation brings (the C run-time msvcrt.dll among them).
system_dlls="advapi32.dll bcrypt.dll crypt32.dll kernel32.dll msvcrt.dll setupapi.dll ntdll.dll user32.dll"

tables=$("$objdump" -p "$dll")
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$tables" |
  sed -n 's/^\s*\[ *[0-9]*\] \(.*\)$/\1/p' | sort)
expected=$(printf '%s\n' "$@" | sort)
status=0
if [[ $exports != "$expected" ]]; then
  echo "$dll exports:"; echo "$exports"; echo "expected:"; echo "$expected"
  status=1
fi
while read -r imported; do
  [[ -z $imported ]] && continue
  if [[ " $system_dlls " != *" ${imported,,} "* ]]; then
    echo "$dll imports $imported, which is not a Windows system DLL"
    status=1
  fi
done < <(sed -n 's/^\s*DLL Name: \(.*\)$/\1/p' <<<"$tables")
exit "$status"
