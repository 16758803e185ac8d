// Opening the environment root at its default place for one piece of work,
// apart from the process's current root (a library that keeps no state
// between calls: it sees the root its host chose through $VLM_ROOT).
#pragma once

#include <memory>
#include <string>

#include "platform/environment_root.h"

namespace Zerapet::Platform {

// The root at EnvironmentRoot::DefaultDirectory(), opened (or made from the
// default profile) anew. Null with `error` filled when that fails.
std::unique_ptr<EnvironmentRoot> OpenDefaultEnvironment(std::string* error = nullptr);

}  // namespace Zerapet::Platform
