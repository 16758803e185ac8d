// XmlReader against pugixml on configuration-like documents of 1, 10 and
// 100 MB: XmlReader's Load plus a walk that visits every element and reads
// every attribute and text, against pugixml's parse with default options.
// Ends with one line per size giving both times, their ratio and the
// reader's memory per element beyond the document.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "xml/xml_reader.h"

namespace {

constexpr std::size_t kMegabyte = std::size_t{1024} * 1024;
constexpr std::size_t kSizesInMegabytes[] = {1, 10, 100};

// A configuration document of about `target` bytes: check lists, data
// texts and items with detect, installer and uninstaller entries, with
// attributes, references and CDATA sections.
std::string MakeConfigDocument(std::size_t target) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<checkitems version=\"3\" base=\"https://cdn.example.cn/assistant/\">\n";
  text.reserve(target + 4096);
  for (std::size_t i = 0; text.size() < target; ++i) {
    const std::string n = std::to_string(i);
    text += "  <config type=\"host\">\n    <entry>ebank" + n +
            ".example.cn</entry>\n    <entry bit=\"64\">www" + n +
            ".example.cn</entry>\n  </config>\n";
    text += "  <config type=\"registry\">\n    <entry type=\"dword\" name=\"Enable" + n +
            "\" value=\"1\" mask=\"3\">HKCU\\Software\\Zerapet\\Key" + n +
            "</entry>\n  </config>\n";
    text += "  <data name=\"url" + n + "\">https://ebank.example.cn/index.html?a=1&amp;b=" + n +
            "</data>\n";
    text += "  <item type=\"ctl" + n +
            "\" name=\"&#x9A71;&#x52A8;&#31243;&#24207;\" cls=\"key\" user=\"3\" "
            "keyid=\"096e0201|096E0202\" bit='64'>\n";
    text += "    <detect dtype=\"file\" version=\"1.0." + n +
            ".5\">%SystemRoot%\\System32\\wdckey" + n + ".dll</detect>\n";
    text +=
        "    <detect dtype=\"clsid\" version=\"2.1.0.0\" "
        "md5=\"00112233445566778899aabbccddeeff\">{11111111-2222-3333-4444-555555555555}"
        "</detect>\n";
    text +=
        "    <installer md5=\"00112233445566778899aabbccddeeff\" parameter=\"/S "
        "&quot;quiet&quot;\"><![CDATA[drivers/setup" +
        n + ".exe?x=1&y=2]]></installer>\n";
    text += "    <uninstaller type=\"cmd\">uninstall.exe /S &lt;" + n + "&gt;</uninstaller>\n";
    text += "  </item>\n";
  }
  text +=
      "  <appinfo imperative=\"false\">\n"
      "    <detect dtype=\"file\" version=\"1.0.0.2\">%AppPath%\\VlmAssistant.exe</detect>\n"
      "    <installer>https://cdn.example.cn/assistant/setup.exe</installer>\n"
      "  </appinfo>\n</checkitems>\n";
  return text;
}

const std::string& Document(std::size_t megabytes) {
  static std::map<std::size_t, std::string> documents;
  auto& document = documents[megabytes];
  if (document.empty()) document = MakeConfigDocument(megabytes * kMegabyte);
  return document;
}

struct WalkTotals {
  std::size_t elements = 0;
  std::size_t bytes_read = 0;
};

// Visits every element depth-first, reading every attribute and every text.
WalkTotals LoadAndWalk(Zerapet::Xml::XmlReader& reader, std::string_view text) {
  WalkTotals totals;
  if (!reader.Load(text)) return totals;
  std::string name;
  std::string value;
  std::string element_text;
  while (true) {
    if (reader.FindNext()) {
      ++totals.elements;
      for (std::size_t i = 0; reader.ReadAttributeAt(i, name, value); ++i) {
        totals.bytes_read += name.size() + value.size();
      }
      reader.ReadText(element_text);
      totals.bytes_read += element_text.size();
      reader.Enter();
    } else if (!reader.Leave()) {
      break;
    }
  }
  return totals;
}

void BM_XmlReaderLoadWalk(benchmark::State& state, std::size_t megabytes) {
  const std::string& text = Document(megabytes);
  std::size_t elements = 0;
  std::size_t memory = 0;
  while (state.KeepRunning()) {
    Zerapet::Xml::XmlReader reader;
    const WalkTotals totals = LoadAndWalk(reader, text);
    benchmark::DoNotOptimize(totals.bytes_read);
    elements = totals.elements;
    memory = reader.MemoryBytes();
  }
  if (elements == 0) {
    state.SkipWithError("document not well-formed");
    return;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["bytes_per_element"] = static_cast<double>(memory) / static_cast<double>(elements);
}

void BM_PugixmlParse(benchmark::State& state, std::size_t megabytes) {
  const std::string& text = Document(megabytes);
  while (state.KeepRunning()) {
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size());
    if (!result) {
      state.SkipWithError(result.description());
      return;
    }
    benchmark::DoNotOptimize(document.first_child());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// Keeps the seconds per iteration of every run to compare the two parsers.
class ComparingReporter : public benchmark::ConsoleReporter {
 public:
  ComparingReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      const auto iterations = static_cast<double>(run.iterations);
      seconds_[run.benchmark_name()] = run.real_accumulated_time / iterations;
      cpu_seconds_[run.benchmark_name()] = run.cpu_accumulated_time / iterations;
      const auto per_element = run.counters.find("bytes_per_element");
      if (per_element != run.counters.end()) {
        bytes_per_element_[run.benchmark_name()] = per_element->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintComparison() const {
    for (std::size_t megabytes : kSizesInMegabytes) {
      const std::string size = std::to_string(megabytes) + "MB";
      const auto reader = seconds_.find("BM_XmlReaderLoadWalk/" + size);
      const auto pugi = seconds_.find("BM_PugixmlParse/" + size);
      if (reader == seconds_.end() || pugi == seconds_.end()) continue;
      const auto per_element = bytes_per_element_.find(reader->first);
      const double cpu_ratio = cpu_seconds_.at(reader->first) / cpu_seconds_.at(pugi->first);
      std::printf(
          "%-6s xml_reader load+walk %9.3f ms  pugixml parse %9.3f ms  ratio %.2f (cpu %.2f)  "
          "reader memory %.1f bytes/element\n",
          size.c_str(), reader->second * 1e3, pugi->second * 1e3, reader->second / pugi->second,
          cpu_ratio, per_element == bytes_per_element_.end() ? 0.0 : per_element->second);
    }
  }

 private:
  std::map<std::string, double> seconds_;
  std::map<std::string, double> cpu_seconds_;
  std::map<std::string, double> bytes_per_element_;
};

}  // namespace

BENCHMARK_CAPTURE(BM_XmlReaderLoadWalk, 1MB, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PugixmlParse, 1MB, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlReaderLoadWalk, 10MB, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PugixmlParse, 10MB, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XmlReaderLoadWalk, 100MB, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PugixmlParse, 100MB, 100)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ComparingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);
  reporter.PrintComparison();
  benchmark::Shutdown();
  return 0;
}
