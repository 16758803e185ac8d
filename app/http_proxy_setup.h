// Start-up step of the assistant and of vlmctl: the process's HTTP agent
// takes the proxy of every request from Internet Explorer's settings of the
// current environment root.
#pragma once

namespace Zerapet::App {

// Installs the Internet Explorer proxy settings as the proxy source of the
// process agent (made now if it is not yet). False when the agent cannot
// be made.
bool UseInternetExplorerProxy();

}  // namespace Zerapet::App
