#!/bin/sh
# Setup program of the certificate signing control: leaves its library, version 3.0.2.1, and
# registers the control for 32-bit programs, on the emulated machine of
# $VLM_ROOT through vlmctl ($VLMCTL, else the one on PATH).
set -e
: "${VLM_ROOT:?names no environment root}"
vlmctl=${VLMCTL:-vlmctl}
library='C:\Program Files (x86)\Velmora\VelmoraSignCtrl.dll'
"$vlmctl" pe-version --set 3.0.2.1 "$library"
"$vlmctl" reg add 'HKLM\SOFTWARE\Classes\CLSID\{0D8E4C93-71A2-4B6F-8E15-C3F4A9B27D60}\InprocServer32' \
  /ve /d "$library" /f /reg:32 >/dev/null
exit 0
