#include "core/netx/transfer.h"

#include <fcntl.h>

#include <algorithm>
#include <optional>

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/x509_vfy.h>

#include "base/defer.h"
#include "base/text.h"
#include "platform/socket_address.h"

namespace fenwa::netx {
namespace {

using Kind = Failure::Kind;
using List = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

constexpr size_t kMaxHeaderBytes = 256 << 10;
// The body of an error page is of little interest, however large a file was expected.
constexpr size_t kMaxBufferedBesideSink = 1 << 20;

void append(List& list, const std::string& entry) {
  list.reset(curl_slist_append(list.release(), entry.c_str()));
}

// Connections are never reused: curl silently repeats a request whose reused connection dies, even an order.
class Exchange {
 public:
  Exchange(const Request& request, const Url& url, Path path, const Trust& trust)
      : request_(request), url_(url), path_(std::move(path)), trust_(trust) {}

  Outcome Run(const Context& ctx) {
    if (!easy_ || !multi_) return std::unexpected(Failure{Kind::Other, "cannot start a request"});
    configureRequest();
    configurePath();
    configureTls();
    configureAnswer();
    const CURLcode code = perform(ctx);
    if (code != CURLE_OK && !failure_)
      failure_ = Failure{classify(code), detail_[0] ? detail_ : curl_easy_strerror(code)};
    if (failure_) {
      failure_->Sent = sent_;
      return std::unexpected(*failure_);
    }
    response_.Status = status();
    response_.Secure = url_.Scheme == "https";
    response_.URL = url_.Origin() + url_.Target();
    return std::move(response_);
  }

 private:
  void set(CURLoption option, auto value) { curl_easy_setopt(easy_.get(), option, value); }

  template <class T>
  T info(CURLINFO name) const {
    T value{};
    curl_easy_getinfo(easy_.get(), name, &value);
    return value;
  }

  int status() const { return static_cast<int>(info<long>(CURLINFO_RESPONSE_CODE)); }
  static Exchange& self(void* pointer) { return *static_cast<Exchange*>(pointer); }

  void configureRequest() {
    set(CURLOPT_URL, (url_.Origin() + url_.Target()).c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, detail_);
    set(CURLOPT_ACCEPT_ENCODING, "gzip");
    set(CURLOPT_USERAGENT, "Mozilla/5.0 (Macintosh)");
    append(headers_, "Expect:");
    for (const auto& [name, value] : request_.Headers) {
      const auto breaksLine = [](char c) { return c == '\r' || c == '\n'; };
      if (!value.empty() && std::ranges::none_of(value, breaksLine)) append(headers_, name + ": " + value);
    }
    set(CURLOPT_HTTPHEADER, headers_.get());
    if (request_.Method == "POST") {
      set(CURLOPT_POSTFIELDSIZE, static_cast<long>(request_.Body.size()));
      set(CURLOPT_POSTFIELDS, request_.Body.data());
    }
    set(CURLOPT_PREREQDATA, this);
    set(
        CURLOPT_PREREQFUNCTION, +[](void* exchange, char*, char*, int, int) {
          return self(exchange).beginSending() ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
        });
  }

  // curl resolves no name itself and takes no proxy from the environment.
  void configurePath() {
    set(CURLOPT_PROXY, path_.Proxy.c_str());
    set(CURLOPT_NOPROXY, "");
    if (path_.Proxy.starts_with("socks5://")) {
      set(CURLOPT_PROXY, ("socks5h" + path_.Proxy.substr(6)).c_str());  // the proxy looks the name up
    } else if (path_.Stream) {
      append(places_, "::127.0.0.1:");  // nothing is sent there
      set(CURLOPT_CONNECT_TO, places_.get());
    } else if (path_.Proxy.empty() && !IP::Parse(url_.Host)) {
      std::vector<std::string> addresses;
      for (const IP& ip : path_.Addresses)
        addresses.push_back(ip.Is4() ? ip.String() : "[" + ip.String() + "]");
      append(places_, fmt::format("*:{}:{}", url_.PortOrDefault(), Join(addresses, ",")));
      set(CURLOPT_RESOLVE, places_.get());
    }
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<int64_t>(Millis(path_.ConnectLimit), 1)));
    set(CURLOPT_OPENSOCKETDATA, this);
    set(
        CURLOPT_OPENSOCKETFUNCTION, +[](void* exchange, curlsocktype, curl_sockaddr* peer) {
          return self(exchange).openSocket(peer->addr);
        });
  }

  // Some releases of curl connect a socket even when told that it is connected. So for an open stream curl
  // gets a datagram socket, whose connect sends nothing and succeeds, and the stream takes over its number
  // before use.
  curl_socket_t openSocket(const sockaddr& peer) {
    const int type = path_.Stream ? SOCK_DGRAM : SOCK_STREAM;
    auto socket = OpenSocket(type, platform::AddressOf(&peer).value_or(IP()), path_.Control);
    return socket_ = socket ? socket->Release() : CURL_SOCKET_BAD;
  }

  bool moveStreamIn() {
    const UniqueFd stream = std::move(path_.Stream);
    return !stream || (::dup2(stream.Get(), socket_) >= 0 && ::fcntl(socket_, F_SETFD, FD_CLOEXEC) == 0 &&
                       ::fcntl(socket_, F_SETFL, O_NONBLOCK) == 0);
  }

  bool beginTls(ssl_ctx_st* tls) { return moveStreamIn() && trust_.Install(tls, url_.Host); }

  // A second call is curl about to send the request again by itself.
  bool beginSending() {
    if (!moveStreamIn() || (sent_ && !request_.Repeatable)) return false;
    lastHeard_ = std::chrono::steady_clock::now();
    return sent_ = true;
  }

  void configureTls() {
    set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    set(CURLOPT_CAINFO, nullptr);
    set(CURLOPT_CAPATH, nullptr);
    // Trust checks the name too. curl's second look would refuse a pinned key under another name.
    if (!trust_.Pins.empty()) set(CURLOPT_SSL_VERIFYHOST, 0L);
    set(CURLOPT_SSL_CTX_DATA, this);
    set(
        CURLOPT_SSL_CTX_FUNCTION, +[](CURL*, void* tls, void* exchange) {
          return self(exchange).beginTls(static_cast<ssl_ctx_st*>(tls)) ? CURLE_OK : CURLE_SSL_CONNECT_ERROR;
        });
  }

  void configureAnswer() {
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_HEADERDATA, this);
    set(
        CURLOPT_HEADERFUNCTION, +[](char* data, size_t, size_t size, void* exchange) {
          return self(exchange).takeHeader({data, size}) ? size : 0;
        });
    set(CURLOPT_WRITEDATA, this);
    set(
        CURLOPT_WRITEFUNCTION, +[](char* data, size_t, size_t size, void* exchange) {
          return self(exchange).takeBody({data, size}) ? size : 0;
        });
  }

  bool takeHeader(std::string_view line) {
    lastHeard_ = std::chrono::steady_clock::now();
    headerBytes_ += line.size();
    if (headerBytes_ > kMaxHeaderBytes) return stop({Kind::TooLarge, "headers too large"});
    if (const auto header = Cut(line, ":")) response_.Headers[Lower(header->first)] = Trim(header->second);
    return true;
  }

  bool takeBody(std::string_view piece) {
    lastHeard_ = std::chrono::steady_clock::now();
    const bool sinks = request_.Sink && status() == 200;
    const size_t limit = request_.Sink && !sinks ? kMaxBufferedBesideSink : request_.MaxBytes;
    const auto announced = info<curl_off_t>(CURLINFO_CONTENT_LENGTH_DOWNLOAD_T);
    bodyBytes_ += piece.size();
    if (bodyBytes_ > limit || std::cmp_greater(announced, limit))
      return stop({Kind::TooLarge, "body too large"});
    if (!sinks) {
      response_.Body += piece;
    } else if (const auto taken = request_.Sink(piece, announced); !taken) {
      return stop({Kind::Other, taken.error().Message});
    }
    return true;
  }

  bool stop(Failure failure) {
    failure_ = std::move(failure);
    return false;
  }

  CURLcode perform(const Context& ctx) {
    curl_multi_add_handle(multi_.get(), easy_.get());
    const Defer remove([this] { curl_multi_remove_handle(multi_.get(), easy_.get()); });
    const auto wake = ctx.OnCancel([this] { curl_multi_wakeup(multi_.get()); });
    while (!ctx.Done()) {
      int count = 0;
      if (curl_multi_perform(multi_.get(), &count) != CURLM_OK) return CURLE_FAILED_INIT;
      if (const CURLMsg* ended = curl_multi_info_read(multi_.get(), &count)) return ended->data.result;
      const Duration silence = sent_ ? std::chrono::steady_clock::now() - lastHeard_ : Duration{};
      if (silence >= request_.IdleLimit) return CURLE_OPERATION_TIMEDOUT;
      const auto wait = static_cast<int>(Millis(ctx.Remaining(request_.IdleLimit - silence)) + 1);
      curl_multi_poll(multi_.get(), nullptr, 0, wait, nullptr);
    }
    failure_ = Ended(ctx);
    return CURLE_ABORTED_BY_CALLBACK;
  }

  Kind classify(CURLcode code) const {
    switch (code) {
      case CURLE_COULDNT_RESOLVE_HOST:
        return Kind::Lookup;
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_COULDNT_CONNECT:
      case CURLE_PROXY:
        return Kind::Connect;
      case CURLE_OPERATION_TIMEDOUT:
        return Kind::Timeout;
      case CURLE_SSL_CONNECT_ERROR:
        return Kind::TLS;
      case CURLE_PEER_FAILED_VERIFICATION: {
        const long reason = info<long>(CURLINFO_SSL_VERIFYRESULT);
        const bool byDate = reason == X509_V_ERR_CERT_HAS_EXPIRED || reason == X509_V_ERR_CERT_NOT_YET_VALID;
        return byDate ? Kind::CertificateDate : Kind::Certificate;
      }
      default:
        return Kind::Broken;
    }
  }

  const Request& request_;
  const Url& url_;
  Path path_;
  const Trust& trust_;

  Response response_;
  std::optional<Failure> failure_;
  curl_socket_t socket_ = CURL_SOCKET_BAD;
  bool sent_ = false;
  Instant lastHeard_;
  size_t headerBytes_ = 0;
  size_t bodyBytes_ = 0;

  char detail_[CURL_ERROR_SIZE] = {};
  List headers_{nullptr, curl_slist_free_all};
  List places_{nullptr, curl_slist_free_all};
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy_{curl_easy_init(), curl_easy_cleanup};
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi_{curl_multi_init(), curl_multi_cleanup};
};

}  // namespace

Outcome Transfer(const Context& ctx, const Request& request, const Url& url, Path path, const Trust& trust) {
  [[maybe_unused]] static const CURLcode kStarted = curl_global_init(CURL_GLOBAL_DEFAULT);
  return Exchange(request, url, std::move(path), trust).Run(ctx);
}

Failure Ended(const Context& ctx) {
  return ctx.Cancelled() ? Failure{Kind::Cancelled, "cancelled"} : Failure{Kind::Timeout, "timed out"};
}

}  // namespace fenwa::netx
