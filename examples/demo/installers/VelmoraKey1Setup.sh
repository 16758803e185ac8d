#!/bin/sh
# Setup program of the first-generation key driver: leaves its library, with its version,
# on the emulated machine of $VLM_ROOT through vlmctl ($VLMCTL, else the one
# on PATH).
set -e
: "${VLM_ROOT:?names no environment root}"
vlmctl=${VLMCTL:-vlmctl}
"$vlmctl" pe-version --set 1.2.0.8 'C:\Windows\System32\WDC_BH_SDK.dll'
exit 0
