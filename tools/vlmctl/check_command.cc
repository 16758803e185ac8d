// vlmctl check [--fix] [--json] [--yes|--no] [--config FILE]: the page's
// full check without a window. The rows run in the page's order through the
// same commands ("do_check", "do_fix") on a headless page host; the document
// comes from FILE or, as the page has it, from "get_config". Exit status 0
// when every row passes, 1 otherwise.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/command_dispatch.h"
#include "app/command_table.h"
#include "app/commands/assistant_commands.h"
#include "app/config_load.h"
#include "app/page_item_index.h"
#include "app/settings_store.h"
#include "common/utf.h"
#include "engine/config_document.h"
#include "platform/file_io.h"
#include "platform/message_presenter.h"
#include "platform/terminal.h"
#include "tools/vlmctl/vlmctl_context.h"
#include "ui/headless_host.h"
#include "ui/headless_message_presenter.h"

namespace Zerapet::Vlmctl {
namespace {

constexpr int kUsageError = 2;
constexpr const char* kUsage =
    "usage: vlmctl check [--fix] [--json] [--yes|--no] [--config FILE]\n";

// A row of the page's check list: its name, its caption and the texts it
// shows for a pass and a failure; `fix` is empty when it has no repair.
struct NamedRow {
  const char* type;
  const char* caption;
  const char* passed;
  const char* failed;
  const char* fix;
};

// In the order the page's full check runs them.
constexpr NamedRow kNamedRows[] = {
    {"registry", "注册表", "正常", "异常", "修复"},
    {"host", "HOST文件", "正常", "异常", "修复"},
    {"cfca", "CFCA根证书", "正常", "异常", "导入"},
    {"connection", "网络连接", "已联网", "未联网", ""},
    {"dns", "DNS解析", "正常", "异常", ""},
    {"url", "网银服务", "正常", "异常", ""},
    {"level", "浏览器安全级别", "正常", "异常", "默认"},
    {"trust", "网银可信站点加入状态", "正常", "异常", "加入"},
    {"home_page", "ie 首页", "未锁定", "锁定", "解锁"},
    {"compatibility", "兼容性视图", "正常", "异常", "修复"},
    {"antisoftware", "杀毒软件", "", "", ""},
};

// The page's texts of the item statuses; 0 passes, the others can be
// repaired.
constexpr const char* kItemTexts[] = {"已安装最新版本", "已禁用", "未安装最新版本", "未安装"};

struct Row {
  std::string name;     // the check's name or "item N"
  std::string caption;  // what the page shows beside it
  bool passed = false;
  std::string text;  // the page's text for the answer
  bool repairable = false;
  Variant argument;  // what "do_check" and "do_fix" are given
  const NamedRow* named = nullptr;
  // The key certificate's row: the command that reads its end date
  // ("get_qz_endtime" or "get_lg_endtime"); empty for the other rows.
  std::u16string end_time_command;
};

struct Options {
  bool fix = false;
  bool json = false;
  UI::QuestionAnswer answer = UI::QuestionAnswer::kNo;
  std::optional<std::string> config;
};

std::optional<Options> ParseOptions(Arguments args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--fix") {
      options.fix = true;
    } else if (args[i] == "--json") {
      options.json = true;
    } else if (args[i] == "--yes") {
      options.answer = UI::QuestionAnswer::kYes;
    } else if (args[i] == "--no") {
      options.answer = UI::QuestionAnswer::kNo;
    } else if (args[i] == "--config" && i + 1 < args.size()) {
      options.config = args[++i];
    } else {
      return std::nullopt;
    }
  }
  return options;
}

// The key certificate's row as the page shows an end-date answer: "ok"
// and a date "YYYY-MM-DD ..." passes while that day's midnight is still
// ahead; "ok" alone has no certificate; anything else is the library's text.
void ShowCertificate(Row& row, const Variant& answer) {
  const std::string text =
      answer.type() == VariantType::kBStr ? Utf16ToUtf8(answer.bstr()) : std::string();
  row.passed = false;
  const std::size_t ok = text.find("ok");
  if (ok == std::string::npos) {
    row.text = text;
    return;
  }
  const std::string rest = text.substr(0, ok) + text.substr(ok + 2);
  if (rest.empty()) {
    row.text = "未检测到证书";
    return;
  }
  std::tm end{};
  end.tm_isdst = -1;
  if (std::sscanf(rest.c_str(), "%d-%d-%d", &end.tm_year, &end.tm_mon, &end.tm_mday) != 3) {
    row.text = "已过期";  // the page's date of no number never lies ahead
    return;
  }
  end.tm_year -= 1900;
  end.tm_mon -= 1;
  const std::time_t end_time = std::mktime(&end);
  row.passed = end_time != -1 && end_time >= std::time(nullptr);
  row.text = row.passed ? "未过期" : "已过期";
}

// Fills the row from a "do_check" answer as the page shows it.
void ShowAnswer(Row& row, const Variant& answer) {
  if (!row.end_time_command.empty()) {
    ShowCertificate(row, answer);
    return;
  }
  if (row.named != nullptr) {
    if (std::string_view(row.named->type) == "antisoftware") {
      // A text, not a verdict: the row always passes.
      row.passed = true;
      row.text = Utf16ToUtf8(answer.bstr());
      return;
    }
    row.passed = answer.type() == VariantType::kBool && answer.boolean();
    row.text = row.passed ? row.named->passed : row.named->failed;
    row.repairable = !row.passed && *row.named->fix != '\0';
    return;
  }
  if (answer.type() != VariantType::kI4 || answer.i4() < 0 || answer.i4() > 3) {
    row.passed = false;
    row.text = "未检测";
    row.repairable = false;
    return;
  }
  row.passed = answer.i4() == 0;
  row.text = kItemTexts[answer.i4()];
  row.repairable = !row.passed;
}

// The rows of the full check: the named checks, then the item rows the page
// shows for this user ("other" 1: every item but the key drivers; 2 with a
// key type the page knows: every item but the other generation's driver
// row, then the key certificate's row when there is any item).
std::vector<Row> MakeRows(const App::PageItemIndex& page_items) {
  std::vector<Row> rows;
  for (const NamedRow& named : kNamedRows) {
    Row row;
    row.name = named.type;
    row.caption = named.caption;
    row.argument = Variant::BStrFromUtf8(named.type);
    row.named = &named;
    rows.push_back(std::move(row));
  }
  const App::SettingsStore settings;
  const std::int32_t other = settings.ReadInteger(App::kSettingsSection, u"other", 0);
  const std::u16string key_type = settings.ReadString(App::kSettingsSection, u"KeyType", u"");
  const bool first_generation = key_type == u"wdc_key";
  const bool key_user = other == 2 && (first_generation || key_type == u"wdc_Yjkey");
  // The page's rows 2 and 3 are the two generations' drivers; it keeps the
  // other generation's row hidden (its check runs but shows nowhere).
  const std::int32_t hidden_driver_row = first_generation ? 3 : 2;
  for (std::int32_t index = 0; static_cast<std::size_t>(index) < page_items.size(); ++index) {
    if (key_user && index == hidden_driver_row) continue;
    const auto position = page_items.Find(index);
    if (!position) continue;
    const Assistant::CheckItem* item = Assistant::GetItemAt(*position);
    if (item == nullptr) continue;
    const bool key_item = item->GetAttribute("cls") == "key";
    if (!key_user && !(other == 1 && !key_item)) continue;
    std::string caption = item->GetAttribute("name");
    if (caption.empty()) caption = item->GetAttribute("type");
    Row row;
    row.name = "item " + std::to_string(index);
    row.caption = std::move(caption);
    row.argument = Variant::I4(index);
    rows.push_back(std::move(row));
  }
  // The page fills the certificate's row in its item steps: a document without
  // items leaves it hidden.
  if (key_user && page_items.size() > 0) {
    Row row;
    row.name = "certificate";
    row.caption = first_generation ? "一代USB-Key证书" : "二代USB-Key证书";
    row.end_time_command = first_generation ? u"get_qz_endtime" : u"get_lg_endtime";
    rows.push_back(std::move(row));
  }
  return rows;
}

// A bar on standard error while the check runs on a terminal.
void DrawProgress(std::ostream& err, std::size_t done, std::size_t total, const std::string& name) {
  if (!Platform::StandardErrorIsTerminal() || total == 0) return;
  constexpr std::size_t kWidth = 30;
  const std::size_t filled = done * kWidth / total;
  err << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] " << done
      << "/" << total << " " << std::left << std::setw(20) << name;
  if (done == total) err << "\n";
  err.flush();
}

bool LoadDocument(Context& context, const Options& options, UI::HeadlessHost& host,
                  App::PageItemIndex& page_items) {
  if (!options.config) {
    // The load's own answer: a failed load can leave the model not empty.
    const std::u16string answer = host.Callc(Variant::BStr(u"get_config")).bstr();
    if (answer == App::kLoadedFirstTry || answer == App::kLoadedOnRetry) return true;
    context.err() << "vlmctl check: the configuration document could not be loaded\n";
    return false;
  }
  std::string text;
  if (Failed(Platform::ReadWholeFile(*options.config, Platform::file_attribute::kNormal, text))) {
    context.err() << "vlmctl check: cannot read " << *options.config << "\n";
    return false;
  }
  Assistant::ClearConfigDocument();
  if (!Assistant::ParseConfigDocument(text)) {
    context.err() << "vlmctl check: " << *options.config << " is not a configuration document\n";
    return false;
  }
  App::RecordPageItems(page_items);
  return true;
}

void PrintRows(Context& context, const std::vector<Row>& rows, bool json) {
  if (json) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const Row& row : rows) {
      out.push_back({{"name", row.name},
                     {"caption", row.caption},
                     {"passed", row.passed},
                     {"text", row.text}});
    }
    context.out() << out.dump(2) << "\n";
    return;
  }
  context.out() << std::left << std::setw(16) << "Check" << std::setw(8) << "Result"
                << "Text\n";
  for (const Row& row : rows) {
    context.out() << std::setw(16) << row.name << std::setw(8) << (row.passed ? "pass" : "FAIL")
                  << row.caption << ": " << row.text << "\n";
  }
}

}  // namespace

int RunCheckCommand(Context& context, Arguments args) {
  const auto options = ParseOptions(args);
  if (!options) {
    context.err() << kUsage;
    return kUsageError;
  }
  if (context.Environment() == nullptr) return 1;

  Platform::SetMessagePresenter(
      std::make_shared<UI::HeadlessMessagePresenter>(context.err(), options->answer));
  App::PageItemIndex page_items;
  const App::CommandTable table;
  App::CommandBindings bindings;
  App::AssistantCommandOptions command_options;
  command_options.page_items = &page_items;
  App::BindAssistantCommands(bindings, std::move(command_options));
  UI::HeadlessHost host([&](UI::IBSDialog* dialog, const Variant& cmd, const Variant& a1,
                            const Variant& a2, const Variant& a3, const Variant& a4) {
    return App::ExecuteCommand(table, bindings, dialog, cmd, a1, a2, a3, a4);
  });
  if (!LoadDocument(context, *options, host, page_items)) {
    Platform::SetMessagePresenter(nullptr);
    return 1;
  }

  std::vector<Row> rows = MakeRows(page_items);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Row& row = rows[i];
    DrawProgress(context.err(), i, rows.size(), row.name);
    ShowAnswer(row, row.end_time_command.empty()
                        ? host.Callc(Variant::BStr(u"do_check"), row.argument)
                        : host.Callc(Variant::BStr(row.end_time_command)));
    if (options->fix && row.repairable) {
      host.Callc(Variant::BStr(u"do_fix"), row.argument);
      ShowAnswer(row, host.Callc(Variant::BStr(u"do_check"), row.argument));
    }
  }
  DrawProgress(context.err(), rows.size(), rows.size(), "");
  host.WaitForTasks();
  PrintRows(context, rows, options->json);
  Platform::SetMessagePresenter(nullptr);
  for (const Row& row : rows) {
    if (!row.passed) return 1;
  }
  return 0;
}

}  // namespace Zerapet::Vlmctl
