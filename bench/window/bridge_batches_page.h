// The page both round-trip hosts load: it times batches of "callc" and
// "asyncallc" calls (performance.now() counts whole milliseconds) and hands
// the batch times back with callc("bench_report", json).
//
// Three kinds of batch, each run `batches` times after one warm-up batch:
// - callc: `calls` synchronous calls in a loop;
// - asyncallc_chained: `calls` asynchronous calls, each started by the previous answer;
// - asyncallc_in_flight: `calls` asynchronous calls started at once, timed to the last answer.
#pragma once

#include <charconv>
#include <string>
#include <string_view>

namespace Zerapet::Bench {

constexpr std::string_view kPageHead = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>bridge round trips</title></head>
<body><p id="state">running</p>
<script>
'use strict';
)HTML";

constexpr std::string_view kPageScript = R"JS(
var results = {calls: CALLS, callc: [], asyncallc_chained: [], asyncallc_in_flight: []};

function syncBatch() {
  var start = performance.now();
  for (var i = 0; i < CALLS; i++) external.callc('is_config_loaded');
  return performance.now() - start;
}

function chainedBatch(done) {
  var left = CALLS, start = performance.now();
  function next() {
    if (left-- === 0) { done(performance.now() - start); return; }
    external.asyncallc(next, 'is_config_loaded');
  }
  next();
}

function inFlightBatch(done) {
  var left = CALLS, start = performance.now();
  function answered() { if (--left === 0) done(performance.now() - start); }
  for (var i = 0; i < CALLS; i++) external.asyncallc(answered, 'is_config_loaded');
}

function repeat(batch, list, then) {
  var run = -1;  // the first run warms up and is not kept
  function one() {
    batch(function (ms) {
      if (run >= 0) list.push(ms);
      if (++run < BATCHES) one(); else then();
    });
  }
  one();
}

window.addEventListener('load', function () {
  syncBatch();
  for (var b = 0; b < BATCHES; b++) results.callc.push(syncBatch());
  repeat(chainedBatch, results.asyncallc_chained, function () {
    repeat(inFlightBatch, results.asyncallc_in_flight, function () {
      document.getElementById('state').textContent = 'done';
      external.callc('bench_report', JSON.stringify(results));
    });
  });
});
</script></body></html>
)JS";

inline std::string ReplaceAll(std::string text, std::string_view from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The page: `prelude` (a script defining `external`, or nothing when the
// page gets the real one), then the batches.
inline std::string BatchesPage(std::string_view prelude, int calls, int batches) {
  return std::string(kPageHead) + std::string(prelude) +
         ReplaceAll(ReplaceAll(std::string(kPageScript), "CALLS", std::to_string(calls)), "BATCHES",
                    std::to_string(batches));
}

inline int NumberArgument(int argc, char** argv, int index, int fallback) {
  if (index >= argc) return fallback;
  const std::string_view text = argv[index];
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value > 0 ? value : fallback;
}

}  // namespace Zerapet::Bench
