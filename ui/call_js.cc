#include "ui/call_js.h"

#include <array>

namespace Zerapet::UI {

void RunCallJsCommand(IBSDialog* dialog, const Variant& a1, const Variant& a2, const Variant& a3,
                      const Variant& a4) {
  if (dialog == nullptr || !a1.is(VariantType::kBStr)) return;
  const std::array<Variant, 3> args{a2, a3, a4};
  dialog->CallScript(a1.bstr(), args, nullptr);
}

}  // namespace Zerapet::UI
