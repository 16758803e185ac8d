#include "net/win_http_agent.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

#include "common/utf.h"
#include "net/url_parts.h"
#include "platform/replacing_file.h"

namespace Zerapet::Network {
namespace {

constexpr const char* kUserAgent = "Mozilla/5.0";
// WinHTTP's defaults, which the agent keeps: 60 s to connect, 30 s without
// data while sending or receiving, at most 10 redirects followed.
constexpr long kConnectSeconds = 60;
constexpr long kStallSeconds = 30;
constexpr long kMaxRedirects = 10;
// Bodies are read in pieces of up to this size (libcurl's largest).
constexpr long kReceiveBufferBytes = 512L * 1024;
// WinHTTP refuses response headers longer than 64 KiB in all.
constexpr std::size_t kMaxHeaderBytes = std::size_t{64} * 1024;

HResult WinHttpFailure(std::uint32_t error) { return HResultFromWin32(error); }

// The WinHTTP error that matches a libcurl failure.
std::uint32_t WinHttpErrorOf(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      return winhttp_error::kUnrecognizedScheme;
    case CURLE_URL_MALFORMAT:
      return winhttp_error::kInvalidUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return winhttp_error::kNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return winhttp_error::kCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return winhttp_error::kTimeout;
    case CURLE_ABORTED_BY_CALLBACK:
      return winhttp_error::kOperationCancelled;
    case CURLE_TOO_MANY_REDIRECTS:
      return winhttp_error::kRedirectFailed;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return winhttp_error::kSecureFailure;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING:
      return winhttp_error::kInvalidServerResponse;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      return winhttp_error::kConnectionError;
    default:
      return winhttp_error::kInternalError;
  }
}

// The request path as it goes on the wire: bytes outside printable ASCII
// and spaces are percent-escaped, as WinHTTP escapes them.
std::string EscapePath(std::u16string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string utf8 = Utf16ToUtf8(path);
  std::string escaped;
  escaped.reserve(utf8.size());
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) {
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0x0F];
    } else {
      escaped += c;
    }
  }
  if (escaped.empty() || escaped[0] != '/') escaped.insert(0, 1, '/');
  return escaped;
}

// "[::1]" stays bracketed; a bare IPv6 address gets brackets.
std::string HostForUrl(std::u16string_view host) {
  std::string narrow = Utf16ToUtf8(host);
  if (narrow.find(':') != std::string::npos && narrow.front() != '[') narrow = "[" + narrow + "]";
  return narrow;
}

std::uint32_t PercentOf(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return 0;
  // received * 100 cannot overflow below 2^57 bytes; past that, divide first.
  const std::uint64_t percent =
      received < (std::uint64_t{1} << 57) ? received * 100 / total : received / (total / 100 + 1);
  return static_cast<std::uint32_t>(percent > 100 ? 100 : percent);
}

// Runs one transfer in the connection's multi handle. A stop request wakes
// the wait at once, so an abandoned call leaves the agent without waiting
// for the socket's next event; the cut transfer's socket is closed.
CURLcode Perform(CURLM* multi, CURL* easy, const std::stop_token& stop) {
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  {
    const std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
    int running = 1;
    while (!stop.stop_requested()) {
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      if (running == 0) {
        int left = 0;
        result = CURLE_FAILED_INIT;
        while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
          if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            result = message->data.result;
          }
        }
        break;
      }
      if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
    }
  }
  curl_multi_remove_handle(multi, easy);
  return result;
}

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};

// Trusts the extra CA file and the CA source's certificates in addition to
// the system store.
CURLcode AddExtraCa(CURL* /*easy*/, void* ssl_ctx, void* agent_options) {
  const auto& options = *static_cast<const AgentOptions*>(agent_options);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  if (!options.extra_ca_file.empty() &&
      X509_STORE_load_file(store, options.extra_ca_file.c_str()) != 1) {
    return CURLE_SSL_CACERT_BADFILE;
  }
  if (options.ca_source == nullptr) return CURLE_OK;
  for (const auto& der : options.ca_source->CaCertificates()) {
    if (der.size() > static_cast<std::size_t>(std::numeric_limits<long>::max())) continue;
    const unsigned char* next = der.data();
    const std::unique_ptr<X509, X509Free> certificate(
        d2i_X509(nullptr, &next, static_cast<long>(der.size())));
    // A certificate the store holds already is no failure.
    if (certificate != nullptr) X509_STORE_add_cert(store, certificate.get());
  }
  return CURLE_OK;
}

void CloseShare(void* share) { curl_share_cleanup(static_cast<CURLSH*>(share)); }

// A connection's two libcurl handles: the transfer and the multi handle that
// runs it and keeps its socket in its cache between transfers. The transfer
// is never left in the multi handle between calls; cleaning the multi handle
// up closes the kept socket.
struct CurlConnection {
  CURLM* multi = curl_multi_init();
  CURL* easy = curl_easy_init();

  CurlConnection() = default;
  CurlConnection(const CurlConnection&) = delete;
  CurlConnection& operator=(const CurlConnection&) = delete;
  ~CurlConnection() {
    if (multi != nullptr) curl_multi_cleanup(multi);
    if (easy != nullptr) curl_easy_cleanup(easy);
  }
};

void CloseConnection(void* handle) { delete static_cast<CurlConnection*>(handle); }

}  // namespace

// ---------------------------------------------------------------- handles

CWinHttp::~CWinHttp() { Close(); }

void CWinHttp::Close() {
  if (handle_ != nullptr) closer_(handle_);
  handle_ = nullptr;
}

void CWinHttp::Reset(void* handle, Closer closer) {
  Close();
  handle_ = handle;
  closer_ = closer;
}

CWinHttpSession::CWinHttpSession() {
  static const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (started != CURLE_OK) throw std::runtime_error("libcurl cannot start");
  if (!Reopen()) throw std::runtime_error("libcurl cannot open a session");
}

bool CWinHttpSession::Reopen() {
  CURLSH* share = curl_share_init();
  if (share == nullptr) return false;
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  Reset(share, CloseShare);
  return true;
}

bool CWinHttpConnect::Open(const CWinHttpSession& session) {
  auto connection = std::make_unique<CurlConnection>();
  if (connection->easy == nullptr || connection->multi == nullptr) return false;
  curl_easy_setopt(connection->easy, CURLOPT_SHARE, session.share());
  // One connection per connection object: the cache never holds a second.
  curl_multi_setopt(connection->multi, CURLMOPT_MAXCONNECTS, 1L);
  Reset(connection.release(), CloseConnection);
  return true;
}

void* CWinHttpConnect::easy() const {
  const auto* connection = static_cast<const CurlConnection*>(handle());
  return connection == nullptr ? nullptr : connection->easy;
}

void* CWinHttpConnect::multi() const {
  const auto* connection = static_cast<const CurlConnection*>(handle());
  return connection == nullptr ? nullptr : connection->multi;
}

// ---------------------------------------------------------------- agent

struct CWinHttpAgent::Exchange {
  enum class Mode { kGet, kDownload };
  Mode mode = Mode::kGet;
  std::string* body = nullptr;
  const DownloadSink* sink = nullptr;
  std::filesystem::path destination;
  std::stop_token stop;

  CWinHttpAgent* agent = nullptr;
  std::optional<CWinHttpRequest> request;  // the request of this exchange
  CURL* easy = nullptr;
  bool decided = false;   // the status was judged
  bool accepted = false;  // the body is wanted
  std::uint32_t status = 0;
  std::size_t header_bytes = 0;
  bool header_overflow = false;
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  std::unique_ptr<Platform::ReplacingFile> file;
  HResult file_error = hresult::kOk;

  void Notify(bool ok) const {
    if (sink == nullptr || sink->callback == nullptr) return;
    DownloadProgress progress;
    progress.source_url = sink->source_url;
    progress.destination_path = sink->destination_path;
    progress.received = received;
    progress.total = total;
    progress.percent = PercentOf(received, total);
    progress.ok = ok;
    progress.parameter = sink->parameter;
    sink->callback(&progress);
  }

  // Judges the final status once the headers are in; false stops the body.
  bool Decide() {
    if (decided) return accepted;
    decided = true;
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    status = static_cast<std::uint32_t>(code);
    if (!agent->OnStatusReceived(*request, status)) return false;
    if (status >= 400) {
      // An error status: no file, one failure notification, result 0.
      if (mode == Mode::kDownload) Notify(false);
      return false;
    }
    accepted = true;
    if (mode == Mode::kDownload) {
      curl_off_t length = -1;
      curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      total = length > 0 ? static_cast<std::uint64_t>(length) : 0;
      file = Platform::ReplacingFile::Create(destination, file_error);
      if (file == nullptr) return false;
    }
    return true;
  }

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* exchange = static_cast<Exchange*>(self);
    exchange->header_bytes += size * count;
    if (exchange->header_bytes > kMaxHeaderBytes) {
      exchange->header_overflow = true;
      return 0;
    }
    static_cast<void>(data);
    return size * count;
  }

  static int OnProgress(void* self, curl_off_t /*dltotal*/, curl_off_t /*dlnow*/,
                        curl_off_t /*ultotal*/, curl_off_t /*ulnow*/) {
    return static_cast<Exchange*>(self)->stop.stop_requested() ? 1 : 0;
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* exchange = static_cast<Exchange*>(self);
    const std::size_t bytes = size * count;
    if (!exchange->Decide()) return CURL_WRITEFUNC_ERROR;
    if (exchange->mode == Mode::kGet) {
      exchange->body->append(data, bytes);
      return bytes;
    }
    exchange->received += bytes;
    exchange->file_error = exchange->file->Write(std::string_view(data, bytes));
    if (Failed(exchange->file_error)) return CURL_WRITEFUNC_ERROR;
    exchange->Notify(true);
    return bytes;
  }
};

CWinHttpAgent::CWinHttpAgent(AgentOptions options) : options_(std::move(options)) {}

CWinHttpAgent::~CWinHttpAgent() {
  connection_.Close();
  session_.Close();
}

void CWinHttpAgent::ClearTlsSessionCache() {
  std::unique_lock lock(turn_);
  idle_.wait(lock, [this] { return !busy_; });
  // The connection uses the share: it goes first.
  connection_.Close();
  connected_host_.clear();
  connected_port_ = 0;
  current_path_.clear();
  session_.Reopen();
}

void CWinHttpAgent::SetProxySource(std::shared_ptr<const IProxySource> proxy) {
  std::unique_lock lock(turn_);
  idle_.wait(lock, [this] { return !busy_; });
  options_.proxy = std::move(proxy);
}

bool CWinHttpAgent::Connect(std::u16string_view host, std::uint16_t port) {
  if (connection_.IsOpen()) {
    if (host == connected_host_ && port == connected_port_) return true;
    connection_.Close();
  }
  current_path_.clear();
  if (!host.empty() && connection_.Open(session_)) {
    OnConnectionOpened(connection_);
    connected_host_ = host;
    connected_port_ = port;
    return true;
  }
  connected_host_.clear();
  connected_port_ = 0;
  return false;
}

std::u16string CWinHttpAgent::ResolveUrl(std::u16string_view url) {
  if (!IsAbsoluteWebUrl(url)) return current_path_ + std::u16string(url);
  // A split that fails leaves every part empty, and the connection then fails.
  const UrlParts parts = CrackUrl(url).value_or(UrlParts{});
  if (Connect(parts.host, parts.port)) {
    current_path_ = parts.path;
    request_flags_ = parts.secure ? kFlagSecure : 0;
  }
  return parts.path;
}

void CWinHttpAgent::ApplyProxy(CWinHttpRequest& request, std::u16string_view url) {
  CURL* easy = connection_.easy();
  if (easy == nullptr) return;
  // An explicit empty proxy also keeps libcurl from reading http_proxy and
  // its kin from the environment. A relative reference is asked for by the
  // whole address it stands for.
  std::string proxy;
  if (options_.proxy) {
    proxy = IsAbsoluteWebUrl(url) ? options_.proxy->ProxyFor(url)
                                  : options_.proxy->ProxyFor(Utf8ToUtf16(request.url()));
  }
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
}

HResult CWinHttpAgent::Get(std::u16string_view url, std::string& body, std::stop_token stop) {
  body.clear();
  Exchange exchange;
  exchange.mode = Exchange::Mode::kGet;
  exchange.body = &body;
  exchange.stop = std::move(stop);
  const HResult result = RunInTurn(url, exchange);
  if (Failed(result) || !exchange.accepted) body.clear();
  return result;
}

HResult CWinHttpAgent::Download(std::u16string_view url, const DownloadSink* sink,
                                std::u16string_view destination, std::stop_token stop) {
  Exchange exchange;
  exchange.mode = Exchange::Mode::kDownload;
  exchange.sink = sink;
  exchange.destination = std::filesystem::path(Utf16ToUtf8(destination));
  exchange.stop = std::move(stop);
  HResult result = RunInTurn(url, exchange);
  if (!exchange.accepted) {
    // A refused status (nothing told), an error status (told already) or a
    // transport failure before the headers (nothing told) end here; a file
    // that cannot be made is told with ok false.
    if (Failed(exchange.file_error)) {
      exchange.received = 0;
      exchange.Notify(false);
      return exchange.file_error;
    }
    return result;
  }
  const bool complete =
      Succeeded(result) && (exchange.total == 0 || exchange.received == exchange.total);
  if (complete) {
    const HResult committed = exchange.file->Commit();
    if (Succeeded(committed)) {
      exchange.Notify(true);
      return hresult::kOk;
    }
    result = committed;
  } else if (Failed(exchange.file_error)) {
    result = exchange.file_error;
  } else if (result != WinHttpFailure(winhttp_error::kOperationCancelled)) {
    // Shorter or longer than announced, or broken off: the old file stays.
    result = hresult::kFail;
  }
  exchange.file.reset();
  exchange.received = 0;
  exchange.Notify(false);
  return result;
}

HResult CWinHttpAgent::RunInTurn(std::u16string_view url, Exchange& exchange) {
  {
    std::unique_lock lock(turn_);
    if (!idle_.wait(lock, exchange.stop, [this] { return !busy_; })) {
      return WinHttpFailure(winhttp_error::kOperationCancelled);
    }
    busy_ = true;
  }
  const HResult result = exchange.stop.stop_requested()
                             ? WinHttpFailure(winhttp_error::kOperationCancelled)
                             : Run(url, exchange);
  {
    const std::lock_guard lock(turn_);
    busy_ = false;
  }
  idle_.notify_one();
  return result;
}

HResult CWinHttpAgent::Run(std::u16string_view url, Exchange& exchange) {
  const std::u16string path = ResolveUrl(url);
  CURL* easy = connection_.easy();
  // No connection: WinHTTP's request handle is null and sending it fails.
  if (easy == nullptr) return HResultFromWin32(Win32Error::kInvalidHandle);

  const bool secure = (request_flags_ & kFlagSecure) != 0;
  std::string address = secure ? "https://" : "http://";
  address += HostForUrl(connected_host_) + ":" + std::to_string(connected_port_) + EscapePath(path);
  CWinHttpRequest& request = exchange.request.emplace(std::move(address), path);

  curl_easy_reset(easy);
  curl_easy_setopt(easy, CURLOPT_SHARE, session_.share());
  curl_easy_setopt(easy, CURLOPT_MAXCONNECTS, 1L);
  curl_easy_setopt(easy, CURLOPT_URL, request.url().c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // As WinHTTP's default redirect policy: never from https down to http.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.extra_ca_file.empty() || options_.ca_source != nullptr) {
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, AddExtraCa);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &options_);
  }
  // The source's certificates can change between connections: no CA store
  // is kept from one connection to the next.
  if (options_.ca_source != nullptr) curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, Exchange::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Exchange::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
  if (exchange.stop.stop_possible()) {
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, Exchange::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &exchange);
  }

  ApplyProxy(request, url);
  OnRequestOpened(request);

  exchange.agent = this;
  exchange.easy = easy;
  const CURLcode code = Perform(connection_.multi(), easy, exchange.stop);
  if (exchange.header_overflow) return WinHttpFailure(winhttp_error::kHeaderSizeOverflow);
  if (exchange.decided) {
    // The headers arrived: a refused or failed status ends with 0; a body
    // that broke off is the transport's failure.
    if (!exchange.accepted) return hresult::kOk;
    if (code == CURLE_OK) return hresult::kOk;
    if (Failed(exchange.file_error)) return exchange.file_error;
    return WinHttpFailure(WinHttpErrorOf(code));
  }
  if (code != CURLE_OK) {
    // Headers that arrived before the connection broke still get judged, so
    // a body cut short before its first byte counts as a short body.
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status != 0 && (code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR)) exchange.Decide();
    if (Failed(exchange.file_error)) return exchange.file_error;
    // A redirect to a scheme that may not be followed fails as WinHTTP's
    // does when the scheme changes.
    if (code == CURLE_UNSUPPORTED_PROTOCOL && status >= 300 && status < 400) {
      return WinHttpFailure(winhttp_error::kRedirectFailed);
    }
    return WinHttpFailure(WinHttpErrorOf(code));
  }
  // A response without a body: judge its status now.
  exchange.Decide();
  if (exchange.accepted || Failed(exchange.file_error)) return exchange.file_error;
  return hresult::kOk;
}

}  // namespace Zerapet::Network
