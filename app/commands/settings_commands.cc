#include "app/commands/settings_commands.h"

#include <cstdint>
#include <string>

#include "app/message_box.h"
#include "app/string_table.h"
#include "common/utf.h"
#include "platform/trace.h"

namespace Zerapet::App {
namespace {

// The error texts count the command name as the first parameter: the
// second is a1, the third a2.
constexpr char16_t kSaveNameNotString[] = u"save_settings第2个参数应该为String类型！";
constexpr char16_t kSaveValueUnsupported[] = u"save_settings第3个参数使用了不支持的类型！";
constexpr char16_t kLoadNameNotString[] = u"load_settings第2个参数应该为String类型！";
constexpr char16_t kLoadDefaultUnsupported[] = u"load_settings第3个参数使用了不支持的类型！";
constexpr char16_t kErrorInstruction[] = u"错误";

// Booleans are stored as integers: -1 true, 0 false.
constexpr std::int32_t kStoredTrue = -1;
constexpr std::int32_t kStoredFalse = 0;

#if defined(VLM_TRACE_OUTPUT) && VLM_TRACE_OUTPUT
constexpr bool kDebugPrintKept = true;
#else
constexpr bool kDebugPrintKept = false;
#endif

void ShowSettingsError(const char16_t* text) {
  ShowMessage(text, kErrorInstruction, TextOrId::Id(string_id::kProductTitle), message_kind::kError,
              0);
}

// a1 value name; a2 the value, whose kind chooses how it is stored.
void RunSaveSettings(const SettingsStore& store, const CommandCall& call) {
  if (!call.a1.is(VariantType::kBStr)) {
    ShowSettingsError(kSaveNameNotString);
    return;
  }
  const std::u16string& name = call.a1.bstr();
  switch (call.a2.type()) {
    case VariantType::kI4:
      store.WriteInteger(kSettingsSection, name, call.a2.i4());
      return;
    case VariantType::kBStr:
      store.WriteString(kSettingsSection, name, call.a2.bstr());
      return;
    case VariantType::kBool:
      store.WriteInteger(kSettingsSection, name, call.a2.boolean() ? kStoredTrue : kStoredFalse);
      return;
    default:
      ShowSettingsError(kSaveValueUnsupported);
      return;
  }
}

// a1 value name; a2 the default, whose kind chooses how the value is read
// and the kind of the answer.
void RunLoadSettings(const SettingsStore& store, const CommandCall& call, Variant& result) {
  if (!call.a1.is(VariantType::kBStr)) {
    ShowSettingsError(kLoadNameNotString);
    return;
  }
  const std::u16string& name = call.a1.bstr();
  switch (call.a2.type()) {
    case VariantType::kI4:
      result = Variant::I4(store.ReadInteger(kSettingsSection, name, call.a2.i4()));
      return;
    case VariantType::kBStr:
      result = Variant::BStr(store.ReadString(kSettingsSection, name, call.a2.bstr()));
      return;
    case VariantType::kBool: {
      const std::int32_t stored =
          store.ReadInteger(kSettingsSection, name, call.a2.boolean() ? kStoredTrue : kStoredFalse);
      // A VARIANT_BOOL holds the low 16 bits of what was read.
      result = Variant::Bool((static_cast<std::uint32_t>(stored) & 0xFFFFu) != 0);
      return;
    }
    default:
      ShowSettingsError(kLoadDefaultUnsupported);
      return;
  }
}

// a1 text, written to the trace output exactly as given.
void RunLog(const CommandCall& call, Variant& /*result*/) {
  if (!call.a1.is(VariantType::kBStr)) return;
  Platform::TraceWrite(Utf16ToUtf8(call.a1.bstr()));
}

// a1 text; a2 true appends a line end. Only builds that keep trace output
// write anything.
void RunDebugPrint(const CommandCall& call, Variant& /*result*/) {
  if (!kDebugPrintKept || !call.a1.is(VariantType::kBStr)) return;
  std::string text = Utf16ToUtf8(call.a1.bstr());
  if (call.a2.is(VariantType::kBool) && call.a2.boolean()) text += "\r\n";
  Platform::TraceWrite(text);
}

void DoNothing(const CommandCall& /*call*/, Variant& /*result*/) {}

}  // namespace

bool DebugPrintKept() { return kDebugPrintKept; }

void BindSettingsCommands(CommandBindings& bindings, const SettingsStore& store) {
  bindings.Bind(command_id::kSaveSettings,
                [store](const CommandCall& call, Variant&) { RunSaveSettings(store, call); });
  bindings.Bind(command_id::kLoadSettings, [store](const CommandCall& call, Variant& result) {
    RunLoadSettings(store, call, result);
  });
  bindings.Bind(command_id::kLog, RunLog);
  bindings.Bind(command_id::kDebugPrint, RunDebugPrint);
  bindings.Bind(command_id::kOpenLog, DoNothing);
}

}  // namespace Zerapet::App
