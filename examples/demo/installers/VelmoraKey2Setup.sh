#!/bin/sh
# Setup program of the second-generation key driver: leaves its library, with its version,
# on the emulated machine of $VLM_ROOT through vlmctl ($VLMCTL, else the one
# on PATH).
set -e
: "${VLM_ROOT:?names no environment root}"
vlmctl=${VLMCTL:-vlmctl}
"$vlmctl" pe-version --set 2.0.1.3 'C:\Windows\System32\VelmoraKey2.dll'
exit 0
