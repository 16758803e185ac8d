// A minimal HTTP client over libcurl for talking to a local WebDriver server.
#pragma once

#include <chrono>
#include <string>

namespace Zerapet::Testing {

struct HttpReply {
  bool delivered = false;  // false: no answer at all (connection refused, time-out, ...)
  long status = 0;         // the HTTP status when delivered
  std::string body;
  std::string transport_error;  // libcurl's description when not delivered
};

// Sends one request ("GET", "POST", "DELETE"); a POST carries `body` as JSON.
HttpReply HttpRequest(const std::string& method, const std::string& url, const std::string& body,
                      std::chrono::milliseconds timeout);

}  // namespace Zerapet::Testing
