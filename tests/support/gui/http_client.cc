/*
 * Makes one blocking HTTP exchange per call on a fresh libcurl handle, so calls share no
 * connection or options; the process-wide libcurl set-up, done once, is the only shared state.
 * Without an answer `delivered` stays false and `transport_error` says why, while an HTTP error
 * status such as 404 still counts as delivered and is left to the caller.
 */
#include "tests/support/gui/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace Zerapet::Testing {
namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// libcurl may hand over one reply in several pieces, so this appends. Returning any count other
// than the bytes received makes libcurl abort the transfer.
std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

void InitialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpReply HttpRequest(const std::string& method, const std::string& url, const std::string& body,
                      std::chrono::milliseconds timeout) {
  InitialiseCurlOnce();
  HttpReply reply;
  EasyHandle handle(curl_easy_init());
  if (!handle) {
    reply.transport_error = "curl_easy_init failed";
    return reply;
  }
  CURL* curl = handle.get();
  // libcurl keeps only a pointer to this list, so it must live until the transfer has ended.
  HeaderList headers(curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8"));
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Bypasses proxies for every host, even when the environment names one.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  if (method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The body is not copied by libcurl; the explicit size below lets it contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  } else if (method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    reply.transport_error = curl_easy_strerror(code);
    return reply;
  }
  reply.delivered = true;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

}  // namespace Zerapet::Testing
