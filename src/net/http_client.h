#pragma once

// A small synchronous HTTP client on libcurl: one GET or POST with a form-encoded body, the
// whole response body read into the caller's buffer. The update check is its only user; it
// runs on the calling thread and blocks until the exchange ends or a time-out strikes.
//
// Settings are process-wide. ResetHttpSettings() restores the defaults before every use; the
// defaults themselves can be replaced (SetHttpDefaults) so that a deployment or a test can
// trust another certificate authority or shorten the time-outs.
//
// Proxies come from the standard environment variables (http_proxy, https_proxy, no_proxy,
// all_proxy), which libcurl reads on every request. Only http and https are spoken; redirects
// are followed within the scheme of the original address and never to another one.
//
// Error numbers keep the values a desktop build of this client reported, so trace lines and
// callers read the same everywhere.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace calvorn::platform {
class ManualResetEvent;
}

namespace calvorn::net {

// What the response buffer holds when no request could be sent (followed by a zero byte when
// the buffer has room for it).
inline constexpr std::string_view kNoLinkServer = "NO_LINK_SERVER";

// HttpLastError() values.
inline constexpr int kHttpErrorNone = 0;
inline constexpr int kHttpErrorEmptyUrl = 3;                // ERROR_PATH_NOT_FOUND
inline constexpr int kHttpErrorOutOfMemory = 8;             // ERROR_NOT_ENOUGH_MEMORY
inline constexpr int kHttpErrorBadMethod = 87;              // ERROR_INVALID_PARAMETER
inline constexpr int kHttpErrorResponseTooLarge = 122;      // ERROR_INSUFFICIENT_BUFFER
inline constexpr int kHttpErrorTimeout = 12002;             // ERROR_WINHTTP_TIMEOUT
inline constexpr int kHttpErrorInternal = 12004;            // ERROR_WINHTTP_INTERNAL_ERROR
inline constexpr int kHttpErrorInvalidUrl = 12005;          // ERROR_WINHTTP_INVALID_URL
inline constexpr int kHttpErrorUnrecognizedScheme = 12006;  // ERROR_WINHTTP_UNRECOGNIZED_SCHEME
inline constexpr int kHttpErrorNameNotResolved = 12007;     // ERROR_WINHTTP_NAME_NOT_RESOLVED
inline constexpr int kHttpErrorCancelled = 12017;           // ERROR_WINHTTP_OPERATION_CANCELLED
inline constexpr int kHttpErrorCannotConnect = 12029;       // ERROR_WINHTTP_CANNOT_CONNECT
inline constexpr int kHttpErrorConnectionError = 12030;     // ERROR_WINHTTP_CONNECTION_ERROR
inline constexpr int kHttpErrorInvalidResponse = 12152;     // ERROR_WINHTTP_INVALID_SERVER_RESPONSE
inline constexpr int kHttpErrorRedirectFailed = 12156;      // ERROR_WINHTTP_REDIRECT_FAILED
inline constexpr int kHttpErrorSecureFailure = 12175;       // ERROR_WINHTTP_SECURE_FAILURE

using Millis = std::chrono::milliseconds;

struct HttpSettings {
    std::string user_agent = "WinHTTP Client/1.0";
    // Used only when a request asks for the configured proxy ("host:port" or a proxy URL).
    std::string proxy_server;
    // HTTPS server certificates are verified against the trusted authorities unless this is
    // switched off; a certificate that fails makes the request fail as if unsent.
    bool verify_server_certificate = true;
    // A PEM file of the authorities to trust instead of the system's store; empty: the system's.
    std::string ca_file;
    // The connection (name resolution included) may take the resolve and connect time-outs
    // together; the whole exchange may take all of them together. 0 adds no limit of its own.
    Millis resolve_timeout{0};
    Millis connect_timeout{60000};
    Millis send_timeout{30000};
    Millis receive_timeout{30000};
};

// The defaults that ResetHttpSettings() restores: the values above unless replaced.
HttpSettings HttpDefaults();
void SetHttpDefaults(const HttpSettings& defaults);

// Restores the defaults and clears the last error and status.
void ResetHttpSettings();
HttpSettings CurrentHttpSettings();
void SetHttpSettings(const HttpSettings& settings);

// The last error: 0, one of the kHttpError* numbers above.
int HttpLastError();
// The HTTP status of the last response that arrived (0 when none did).
int HttpLastStatus();

// Sends one request and appends the response body to `response`.
//
// `method` is "GET" or "POST" in any case (sent in capitals); `body` is sent as it stands with
// a Content-Length header of its size, a form Content-Type and the update service's Accept
// header. With `use_configured_proxy` the settings' proxy server carries the request.
// `cancel`, when given and set, ends the exchange early (last error kHttpErrorCancelled).
//
// Returns the number of body bytes placed at the start of `response`, 0 when nothing usable
// came back, or -1 when the request could not start (empty url: last error 3; another method:
// 87). When the request could not be sent at all (bad address, no server, refused certificate)
// the buffer holds "NO_LINK_SERVER" instead. When it was sent but no complete answer came back
// (time-out, broken connection, refused redirect, or a body larger than `response`) the buffer
// is left unchanged: a longer body is refused whole rather than cut short.
int HttpRequest(std::string_view method, std::string_view url, std::span<const std::uint8_t> body,
                std::span<char> response, bool use_configured_proxy,
                const platform::ManualResetEvent* cancel = nullptr);

}  // namespace calvorn::net
