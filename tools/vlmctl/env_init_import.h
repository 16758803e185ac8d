// vlmctl env init --import FILE...: a new environment root holding what a
// real PC's .reg exports hold.
#pragma once

#include <string>
#include <vector>

#include "platform/environment_root.h"
#include "tools/vlmctl/vlmctl_context.h"

namespace Zerapet::Vlmctl {

// Makes the root from `options`, then imports `files` in order as one
// operation. When a file cannot be read nothing is made; when one cannot be
// imported, whatever this command made is removed again.
int InitFromExports(Context& context, const Platform::CreateOptions& options,
                    const std::vector<std::string>& files);

}  // namespace Zerapet::Vlmctl
