#!/bin/sh
# Setup program of the assistant's release 1.0.0.3: leaves the new program
# file, with that version, where the demonstration root keeps the assistant,
# on the emulated machine of $VLM_ROOT through vlmctl ($VLMCTL, else the one
# on PATH).
set -e
: "${VLM_ROOT:?names no environment root}"
vlmctl=${VLMCTL:-vlmctl}
"$vlmctl" pe-version --set 1.0.0.3 'C:\Program Files (x86)\Zerapet\VlmAssistant\VlmAssistant.exe'
exit 0
