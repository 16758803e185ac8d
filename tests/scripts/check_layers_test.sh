#!/usr/bin/env bash
# The layer check passes on the sources and catches each kind of broken
# include in a small tree of its own.
set -euo pipefail
checker="$1"
source_root="$2"

"$checker" --root "$source_root" >/dev/null

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

# expect_broken FILE LINE: a tree holding only FILE with LINE fails the check
# and names the file.
expect_broken() {
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/$(dirname "$1")"
  printf '%s\n' "$2" >"$tree/$1"
  if output=$("$checker" --root "$tree"); then
    echo "not caught: $1: $2"
    exit 1
  fi
  grep -q "^$1:1:" <<<"$output" || { echo "wrong report for $1: $output"; exit 1; }
}

expect_fine() {
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/$(dirname "$1")"
  printf '%s\n' "$2" >"$tree/$1"
  "$checker" --root "$tree" >/dev/null || { echo "wrongly refused: $1: $2"; exit 1; }
}

expect_broken net/agent.cc '#include "app/message_box.h"'
expect_broken probes/zone.h '#include "ui/bs_dialog.h"'
expect_broken engine/check.cc '  #  include "ui/page_calls.h"'
expect_broken platform/file_io.cc '#include "engine/config_document.h"'
expect_broken platform/message_dialog/box.h '#include "ui/message_presenter.h"'
expect_broken common/digest.cc '#include "platform/trace.h"'
expect_broken lgvlmdetect/channel.cc '#include "engine/check_fix.h"'
expect_broken qzforvlmrbk/token.cc '#include "probes/os_version.h"'
expect_broken ui/external_object.cc '#include "app/command_table.h"'
expect_broken app/assistant_app.cc '#include "tests/support/temp_dir.h"'
expect_broken probes/network.cc '#include <ifaddrs.h>'
expect_broken lgvlmdetect/scsi.cc '#include <scsi/sg.h>'
expect_broken ui/window/view.cc '#include <webkit2/webkit2.h>'
expect_broken app/main.cc '#include <unistd.h>'

expect_fine platform/scsi.cc '#include <scsi/sg.h>'
expect_fine net/agent.cc '#include <curl/curl.h>'
expect_fine app/commands/config_commands.cc '#include "net/config_loader.h"'
expect_fine lgvlmdetect/channel.cc '#include "platform/scsi_device.h"'
expect_fine tools/vlmctl/main.cc '#include "app/command_table.h"'
echo "check-layers: every case answered as expected"
