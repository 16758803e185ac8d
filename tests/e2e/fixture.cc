#include "tests/e2e/fixture.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/support/gui/process_tree.h"
#include "tests/support/run_process.h"

namespace Zerapet::Testing {
namespace {

namespace fs = std::filesystem;

// Appends each address it is given to out/opened, one a line.
void InstallRecordingOpener(const fs::path& bin, const fs::path& record) {
  const fs::path opener = bin / "xdg-open";
  WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.string() + "'\n");
  fs::permissions(opener, fs::perms::owner_all, fs::perm_options::replace);
}

// The real user and group id of this process ("Uid:" and "Gid:" of /proc/self/status).
std::string IdOfThisProcess(const std::string& field) {
  std::istringstream lines(ReadFile("/proc/self/status"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(field + ":", 0) != 0) continue;
    std::istringstream values(line.substr(field.size() + 1));
    std::string id;
    values >> id;
    return id;
  }
  return {};
}

// Serves a folder on a port of the loopback interface the kernel picks; the port goes to
// a file once the server listens. Files go out in argv[3] pieces with argv[4] seconds
// between them.
constexpr const char* kServer = R"PY(
import functools, http.server, os, sys, time
PIECES, PAUSE = max(1, int(sys.argv[3])), float(sys.argv[4])
class Handler(http.server.SimpleHTTPRequestHandler):
    def copyfile(self, source, outputfile):
        data = source.read()
        size = -(-len(data) // PIECES)
        for start in range(0, len(data), size or 1):
            if start:
                time.sleep(PAUSE)
            outputfile.write(data[start:start + size])
            outputfile.flush()
    def log_message(self, *args):
        pass
handler = functools.partial(Handler, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
with open(sys.argv[2] + '.part', 'w') as out:
    out.write(str(server.server_address[1]))
os.rename(sys.argv[2] + '.part', sys.argv[2])
server.serve_forever()
)PY";

}  // namespace

std::optional<StaticServer> ServeFolder(const fs::path& folder, const fs::path& scratch,
                                        ServePace pace) {
  const fs::path port = scratch / "server-port";
  SpawnOptions options;
  options.argv = {"python3",
                  "-c",
                  kServer,
                  folder.string(),
                  port.string(),
                  std::to_string(pace.pieces),
                  std::to_string(static_cast<double>(pace.pause.count()) / 1000.0)};
  options.silence_output = true;
  StaticServer server{ChildProcess::Start(options), {}};
  if (!server.process.started()) return std::nullopt;
  if (!WaitUntil([&] { return fs::exists(port); }, kDeadline)) return std::nullopt;
  server.address = "http://127.0.0.1:" + ReadFile(port) + "/";
  return server;
}

void LetQuietPeriodPass() { std::this_thread::sleep_for(kQuietPeriod); }

bool ProcessGone(int pid) { return pid <= 0 || ProcessRssKib(pid) == 0; }

AssistantTest::AssistantTest() : display_(SharedXDisplay()), input_(display_.name()) {}

void AssistantTest::SetUp() {
  ASSERT_TRUE(display_.ok()) << display_.error();
  fs::create_directories(temp_ / "run");
  fs::permissions(temp_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directories(temp_ / "out");
  InstallRecordingOpener(temp_ / "bin", temp_ / "out" / "opened");
  if (!make_root_) return;
  const auto init = RunVlmctl({"--root", Root(), "env", "init"});
  ASSERT_EQ(init.exit_code, 0) << init.err;
  // The demo document offers an update of the assistant, which the page's silent check at
  // start would ask about, holding every queued command behind its question: the tests
  // take the document without it (the update has tests of its own).
  std::string document = ReadFile(VLM_DEMO_DOCUMENT);
  const std::size_t begin = document.find("<appinfo");
  const std::size_t end = document.find("</appinfo>");
  if (begin != std::string::npos && end != std::string::npos) {
    document.erase(begin, end + std::string_view("</appinfo>").size() - begin);
  }
  WriteFile(temp_ / "demo-item.xml", document);
  SetSetting("ConfigUrl", "REG_SZ", (temp_ / "demo-item.xml").string());
}

void AssistantTest::TearDown() { EndSession(); }

void AssistantTest::SetSetting(const std::string& name, const std::string& type,
                               const std::string& data) {
  const auto added = RunVlmctl(
      {"--root", Root(), "reg", "add", kSettingsKey, "/v", name, "/t", type, "/d", data, "/f"});
  ASSERT_EQ(added.exit_code, 0) << added.err;
}

std::optional<std::string> AssistantTest::Setting(const std::string& name) {
  const auto query = RunVlmctl({"--root", Root(), "reg", "query", kSettingsKey, "/v", name});
  if (query.exit_code != 0) return std::nullopt;
  // Lines read "    NAME    TYPE    DATA".
  const std::string start = "    " + name + "    ";
  std::istringstream lines(query.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(start, 0) == 0) return line.substr(start.size());
  }
  return std::nullopt;
}

void AssistantTest::PresetOtherUser() {
  ASSERT_NO_FATAL_FAILURE(SetSetting("IsFirstTime", "REG_DWORD", "0"));
  ASSERT_NO_FATAL_FAILURE(SetSetting("other", "REG_DWORD", "1"));
}

Environment AssistantTest::ProgramEnvironment() const {
  Environment environment = display_.ProgramEnvironment();
  environment.emplace_back("XDG_RUNTIME_DIR", (temp_ / "run").string());
  const char* path = std::getenv("PATH");
  environment.emplace_back("PATH", (temp_ / "bin").string() + ":" +
                                       (path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin"));
  // Addresses for Internet Explorer open as the desktop's user; a program running as root
  // learns that user from sudo's variables, and opens nothing without them.
  if (IdOfThisProcess("Uid") == "0") {
    environment.emplace_back("SUDO_UID", "0");
    environment.emplace_back("SUDO_GID", IdOfThisProcess("Gid"));
  }
  return environment;
}

void AssistantTest::StartSession(const std::string& ready) {
  WebDriverOptions options;
  options.binary = VLM_ASSISTANT_PROGRAM;
  options.args = {"--root", Root()};
  options.environment = ProgramEnvironment();
  session_ = std::make_unique<WebDriverSession>(options);
  if (!session_->ok()) {
    // Seen once in hundreds of runs on a loaded machine: the driver's session request
    // passed its minute without an answer. What its processes were doing is printed, and
    // the start is tried once more with a new driver and program.
    std::fprintf(stderr, "the first session start failed: %s\n", session_->error().c_str());
    session_.reset();
    session_ = std::make_unique<WebDriverSession>(options);
  }
  ASSERT_TRUE(session_->ok()) << session_->error();
  program_pid_ = session_->ProgramPid();
  ASSERT_GT(program_pid_, 0);
  const auto found = input_.WaitForWindowOfPid(program_pid_, kDeadline);
  ASSERT_TRUE(found.has_value()) << "no window of the program";
  window_ = *found;
  ASSERT_TRUE(WaitFor(ready)) << "the page did not get ready";
}

void AssistantTest::EndSession() {
  if (!session_) return;
  session_.reset();  // deletes the session, which closes the program, and stops the driver
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(program_pid_); }, kDeadline))
      << "the program outlived its session";
}

Json AssistantTest::Run(const std::string& script, const Json& arguments) {
  const auto answer = session_->Execute(script, arguments);
  EXPECT_TRUE(answer.ok()) << answer.error << "\nscript: " << script;
  return answer.ok() ? *answer : Json();
}

bool AssistantTest::WaitFor(const std::string& script, std::chrono::milliseconds deadline) {
  const auto answer = session_->WaitUntil(script, deadline);
  return answer.ok() && Truthy(*answer);
}

std::string AssistantTest::TextOf(const std::string& id) {
  const Json text =
      Run("var e = document.getElementById(arguments[0]);"
          "return e ? e.textContent : '';",
          Json::array({id}));
  return text.is_string() ? text.get<std::string>() : std::string();
}

bool AssistantTest::WaitForText(const std::string& id, const std::string& text) {
  const std::string element = "document.getElementById(" + Json(id).dump() + ")";
  return WaitFor("var e = " + element + "; return !!e && e.textContent === " + Json(text).dump() +
                 ";");
}

std::string AssistantTest::StateOf(const std::string& row) {
  const Json text =
      Run("return jQuery(document.getElementById(arguments[0])).children('.span2').text();",
          Json::array({row}));
  return text.is_string() ? text.get<std::string>() : std::string();
}

bool AssistantTest::ItemCheckAnswers(int index) {
  const auto answer = session_->ExecuteAsync(
      "var done = arguments[arguments.length - 1];"
      "asyncallc(function (a) { done(a === undefined || a === null || a === ''); },"
      "          'do_check', arguments[0]);",
      Json::array({index}));
  EXPECT_TRUE(answer.ok()) << answer.error;
  return answer.ok() && *answer == false;
}

std::optional<ScreenRect> AssistantTest::ScreenRectOf(const std::string& selector) {
  const Json rect = Run(
      "var e = document.querySelector(arguments[0]); if (!e) return null;"
      "var r = e.getBoundingClientRect();"
      "return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];",
      Json::array({selector}));
  const auto origin = input_.WindowGeometry(window_);
  if (!rect.is_array() || rect.size() != 4 || !origin) return std::nullopt;
  return ScreenRect{origin->x + rect[0].get<int>(), origin->y + rect[1].get<int>(),
                    rect[2].get<int>(), rect[3].get<int>()};
}

bool AssistantTest::ClickForReal(const std::string& selector, int button) {
  const auto rect = ScreenRectOf(selector);
  return rect && input_.Click(rect->x + rect->width / 2, rect->y + rect->height / 2, button);
}

bool AssistantTest::WaitForCheckEnd() { return WaitForText("status_check", "检测完成"); }

std::string AssistantTest::OpenedAddresses() const {
  const fs::path record = temp_ / "out" / "opened";
  return fs::exists(record) ? ReadFile(record) : std::string();
}

}  // namespace Zerapet::Testing
