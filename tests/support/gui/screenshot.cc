/*
 * Captures and compares pictures by running ImageMagick's import and compare as child programs,
 * each limited to 20 seconds. The PNG header is checked on captured output and on both inputs of a
 * comparison, so unreadable or differently sized pictures are settled without starting compare.
 */
#include "tests/support/gui/screenshot.h"

#include <charconv>
#include <cstdio>

#include "tests/support/gui/child_process.h"
#include "tests/support/gui/png.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {

std::optional<std::string> CaptureScreenRegion(const std::string& display,
                                               const ScreenRect& region) {
  char crop[96];
  // A 300 by 200 region at (10, 20) becomes "300x200+10+20".
  std::snprintf(crop, sizeof crop, "%dx%d+%d+%d", region.width, region.height, region.x, region.y);
  // "+repage" drops the crop's offset within the root window, which the picture would otherwise
  // carry; "png:-" sends the PNG to standard output, where RunCommand collects it.
  const CommandResult result =
      RunCommand({"import", "-silent", "-window", "root", "-crop", crop, "+repage", "png:-"},
                 {{"DISPLAY", display}}, std::chrono::milliseconds(20000));
  if (!result.ok() || !ReadPngSize(result.out)) return std::nullopt;
  return result.out;
}

PngComparison ComparePng(std::string_view first, std::string_view second, double fuzz_percent) {
  PngComparison comparison;
  const auto first_size = ReadPngSize(first);
  const auto second_size = ReadPngSize(second);
  if (!first_size || !second_size) {
    comparison.error = "not a PNG picture";
    return comparison;
  }
  comparison.same_size =
      first_size->width == second_size->width && first_size->height == second_size->height;
  if (!comparison.same_size) {
    // Different sizes are a finished comparison, not an error. The pixel count stays -1 then, so
    // check `same_size` before using it.
    comparison.compared = true;
    return comparison;
  }
  TempDir folder;
  WriteFile(folder / "first.png", first);
  WriteFile(folder / "second.png", second);
  char fuzz[32];
  std::snprintf(fuzz, sizeof fuzz, "%g%%", fuzz_percent);
  // compare prints the metric on standard error; exit 0 = alike, 1 = different, 2 = error.
  const CommandResult result =
      RunCommand({"compare", "-metric", "AE", "-fuzz", fuzz, (folder / "first.png").string(),
                  (folder / "second.png").string(), "null:"},
                 {}, std::chrono::milliseconds(20000));
  // ok() would not do here, because it rejects exit code 1, the normal result for pictures that
  // differ.
  if (result.timed_out || !result.status.exited || result.status.code > 1) {
    comparison.error = "compare failed: " + result.err;
    return comparison;
  }
  // The count may be written in floating-point notation ("1.2e+03").
  double pixels = 0;
  const char* begin = result.err.data();
  // Parsing stops at the first character that cannot belong to the number, so text after it is
  // ignored; "1.2e+03" gives 1200.
  const auto [end, error] = std::from_chars(begin, begin + result.err.size(), pixels);
  if (error != std::errc() || end == begin) {
    comparison.error = "unreadable compare output: " + result.err;
    return comparison;
  }
  comparison.compared = true;
  comparison.differing_pixels = static_cast<long>(pixels);
  return comparison;
}

// A failed comparison counts as no match, and its error text is dropped; call ComparePng to see
// it. Without the `same_size` test, the -1 of differently sized pictures would pass the limit.
bool PngMatches(std::string_view picture, std::string_view reference, long max_differing_pixels,
                double fuzz_percent) {
  const PngComparison comparison = ComparePng(picture, reference, fuzz_percent);
  return comparison.compared && comparison.same_size &&
         comparison.differing_pixels <= max_differing_pixels;
}

}  // namespace Zerapet::Testing
