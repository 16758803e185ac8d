// The emulated machine this process runs on: one environment root per
// process, as a Windows program has one Windows.
#pragma once

#include <memory>
#include <string>

#include "platform/environment_root.h"

namespace Zerapet::Platform {

// The current root: the one installed with SetCurrentEnvironment, else the
// root at EnvironmentRoot::DefaultDirectory(), opened (or made) on first
// use. Null, with the reason in `error`, when it cannot be opened.
EnvironmentRoot* CurrentEnvironment(std::string* error = nullptr);

// Installs `root` as the current root (tools choosing --root, tests) and
// answers the one it replaces. Not to be called while other threads use
// the current root.
std::unique_ptr<EnvironmentRoot> SetCurrentEnvironment(std::unique_ptr<EnvironmentRoot> root);

}  // namespace Zerapet::Platform
