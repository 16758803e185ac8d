// The HTTP agent: plain GET requests into memory or into a file, one kept
// connection reused while host and port stay the same, and hooks for a
// subclass at the opening of a connection or a request and at the status.
// libcurl over OpenSSL carries the requests; TLS peer and host verification
// are always on, against the system's CA store and the further CAs the agent
// is given.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_codes.h"

namespace Zerapet::Network {

// WinHTTP's error numbers, which the agent reports as HRESULTs.
namespace winhttp_error {
inline constexpr std::uint32_t kTimeout = 12002;
inline constexpr std::uint32_t kInternalError = 12004;
inline constexpr std::uint32_t kInvalidUrl = 12005;
inline constexpr std::uint32_t kUnrecognizedScheme = 12006;
inline constexpr std::uint32_t kNameNotResolved = 12007;
inline constexpr std::uint32_t kCannotConnect = 12029;
inline constexpr std::uint32_t kConnectionError = 12030;
inline constexpr std::uint32_t kOperationCancelled = 12017;
inline constexpr std::uint32_t kInvalidServerResponse = 12152;
inline constexpr std::uint32_t kRedirectFailed = 12156;
inline constexpr std::uint32_t kSecureFailure = 12175;
inline constexpr std::uint32_t kHeaderSizeOverflow = 12182;
}  // namespace winhttp_error

// WINHTTP_FLAG_SECURE: the next request goes over TLS.
inline constexpr std::uint32_t kFlagSecure = 0x00800000;

// Where the agent takes the proxy for a request from. The answer is a proxy
// in libcurl's form ("http://host:port"), or empty for a direct connection.
class IProxySource {
 public:
  virtual ~IProxySource() = default;
  virtual std::string ProxyFor(std::u16string_view url) const = 0;
};

// Further CA certificates the agent trusts beside the system's store, asked
// for whenever a new connection is verified: DER encodings, those that do not
// decode being passed over.
class ICaCertificateSource {
 public:
  virtual ~ICaCertificateSource() = default;
  virtual std::vector<std::vector<std::uint8_t>> CaCertificates() const = 0;
};

// What the agent is built with.
struct AgentOptions {
  // A PEM file of CA certificates trusted in addition to the system's store
  // (tests trust their own CA with it); empty for none.
  std::string extra_ca_file;
  // Further CAs, such as the emulated machine's root store; null for none.
  std::shared_ptr<const ICaCertificateSource> ca_source;
  // The proxy of each request; null for direct connections. The process
  // environment (http_proxy and the like) is never consulted.
  std::shared_ptr<const IProxySource> proxy;
};

// One handle of the transport, closed when the wrapper goes.
class CWinHttp {
 public:
  virtual ~CWinHttp();
  CWinHttp(const CWinHttp&) = delete;
  CWinHttp& operator=(const CWinHttp&) = delete;
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

 protected:
  using Closer = void (*)(void*);
  CWinHttp() = default;
  void Reset(void* handle, Closer closer);
  void* handle() const { return handle_; }

 private:
  void* handle_ = nullptr;
  Closer closer_ = nullptr;
};

// The session: TLS sessions and resolved names shared by all connections.
class CWinHttpSession : public CWinHttp {
 public:
  CWinHttpSession();  // throws std::runtime_error when libcurl cannot start
  // Opens a fresh share in place of the current one; false (the current one
  // kept) when it cannot.
  bool Reopen();
  void* share() const { return handle(); }
};

// A connection to one host and port; its transfers reuse one socket.
// The transfers run in a multi handle of its own, which holds the socket
// between them and can be woken from another thread to stop a transfer.
class CWinHttpConnect : public CWinHttp {
 public:
  CWinHttpConnect() = default;
  bool Open(const CWinHttpSession& session);
  void* easy() const;
  void* multi() const;
};

// One request, opened and closed within one call.
class CWinHttpRequest : public CWinHttp {
 public:
  CWinHttpRequest(std::string url, std::u16string path)
      : url_(std::move(url)), path_(std::move(path)) {}
  // The address sent (scheme, host, port and the escaped request path).
  const std::string& url() const { return url_; }
  // The request path as resolved, before escaping.
  const std::u16string& path() const { return path_; }

 private:
  std::string url_;
  std::u16string path_;
};

struct DownloadProgress;
using DownloadCallback = void (*)(const DownloadProgress* progress);

// What a caller of Download passes; every field is copied into each
// notification.
struct DownloadSink {
  const std::u16string* source_url = nullptr;
  const std::u16string* destination_path = nullptr;
  DownloadCallback callback = nullptr;
  std::uint32_t parameter = 0;
};

struct DownloadProgress {
  const std::u16string* source_url = nullptr;
  const std::u16string* destination_path = nullptr;
  std::uint64_t received = 0;  // bytes received so far
  std::uint64_t total = 0;     // the response's Content-Length, 0 when absent
  std::uint32_t percent = 0;   // received * 100 / total (0-100), 0 when total is 0
  bool ok = false;             // true for progress and success, false for failure
  std::uint32_t parameter = 0;
};

class CWinHttpAgent {
 public:
  // Opens the session; throws std::runtime_error when it cannot.
  explicit CWinHttpAgent(AgentOptions options = {});
  virtual ~CWinHttpAgent();
  CWinHttpAgent(const CWinHttpAgent&) = delete;
  CWinHttpAgent& operator=(const CWinHttpAgent&) = delete;

  virtual void OnSessionEvent() {}
  virtual void OnConnectionOpened(CWinHttpConnect& /*connection*/) {}
  virtual void OnRequestOpened(CWinHttpRequest& /*request*/) {}
  // After the response headers; false ends the exchange without the body.
  virtual bool OnStatusReceived(CWinHttpRequest& /*request*/, std::uint32_t /*status*/) {
    return true;
  }

  // GETs `url` into `body` (replaced). 0 when the server answered, also
  // with a status of 400 or above (the body is then empty); the transport's
  // failure as an HRESULT otherwise, a body cut short included.
  //
  // Calls take turns through the agent. A stop requested on `stop` ends the
  // call with ERROR_WINHTTP_OPERATION_CANCELLED, whether it still waits for
  // its turn or its transfer runs (checked at least once a second), and
  // leaves the agent free for the next caller.
  HResult Get(std::u16string_view url, std::string& body, std::stop_token stop = {});

  // GETs `url` into the file `destination`. The body goes to a temporary
  // file beside it that replaces the destination only when the whole body
  // has arrived, so a failed download leaves an existing file as it was.
  // 0 on success and for a status of 400 or above (no file is written, the
  // sink is told ok false); E_FAIL when the body was shorter or longer than
  // announced or broke off; the file's or the transport's error otherwise.
  HResult Download(std::u16string_view url, const DownloadSink* sink,
                   std::u16string_view destination, std::stop_token stop = {});

  // The request path of `url`, connecting for an absolute address; a
  // relative reference is appended to the current path.
  std::u16string ResolveUrl(std::u16string_view url);
  bool Connect(std::u16string_view host, std::uint16_t port);
  void ApplyProxy(CWinHttpRequest& request, std::u16string_view url);

  // Forgets every TLS session kept for resumption (and closes the kept
  // connection, whose session would otherwise live on), once it is this
  // caller's turn.
  void ClearTlsSessionCache();

  // Replaces the proxy source; null for direct connections.
  void SetProxySource(std::shared_ptr<const IProxySource> proxy);

 private:
  struct Exchange;
  // Runs one GET through the current connection; `exchange` holds the mode.
  HResult Run(std::u16string_view url, Exchange& exchange);
  HResult RunInTurn(std::u16string_view url, Exchange& exchange);

  // One exchange at a time through the shared connection.
  std::mutex turn_;
  std::condition_variable_any idle_;
  bool busy_ = false;
  std::uint32_t request_flags_ = 0;
  std::u16string auto_config_url_;
  AgentOptions options_;
  CWinHttpSession session_;
  CWinHttpConnect connection_;
  std::u16string connected_host_;
  std::u16string current_path_;
  std::uint16_t connected_port_ = 0;
};

}  // namespace Zerapet::Network
