#!/bin/sh
# Setup program of the password control: leaves its library, version 2.1.0.6, and
# registers the control for 32-bit programs, on the emulated machine of
# $VLM_ROOT through vlmctl ($VLMCTL, else the one on PATH).
set -e
: "${VLM_ROOT:?names no environment root}"
vlmctl=${VLMCTL:-vlmctl}
library='C:\Program Files (x86)\Velmora\VelmoraPwdCtrl.dll'
"$vlmctl" pe-version --set 2.1.0.6 "$library"
"$vlmctl" reg add 'HKLM\SOFTWARE\Classes\CLSID\{6B1F7A42-3C55-4E8A-9D0B-5A1C2E7F9034}\InprocServer32' \
  /ve /d "$library" /f /reg:32 >/dev/null
exit 0
