/*
 * Performs one blocking GET or POST through a fresh libcurl easy handle set up from a snapshot of
 * the process-wide settings, collecting the body in a Reception no larger than the caller's
 * buffer. Both settings copies share one mutex; the last status is written by every request that
 * reaches the transfer, the last error only on failure. With a cancel event the transfer runs on a
 * multi handle polled every 50 ms, otherwise with curl_easy_perform. Failures become numbered
 * errors, and when nothing was sent the buffer gets the no-server marker.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ascii_case.h"
#include "platform/manual_reset_event.h"
#include "platform/trace.h"

namespace calvorn::net {
namespace {

constexpr std::string_view kContentLength = "Content-Length: ";
constexpr std::string_view kContentType = "Content-Type: application/x-www-form-urlencoded";
constexpr std::string_view kAccept = "Accept:application/prs.Orvum.v1+json";
// One hop more than this ends with CURLE_TOO_MANY_REDIRECTS, reported as a redirect failure.
constexpr long kMaxRedirects = 5;

// Readers and writers take whole copies under the lock, so a request never sees a half-written
// change.
std::mutex g_settings_mutex;
HttpSettings g_defaults;  // guarded by g_settings_mutex
HttpSettings g_settings;  // guarded by g_settings_mutex
// Atomics, so the getters can run on another thread without taking the settings lock.
std::atomic<int> g_last_error{0};
std::atomic<int> g_last_status{0};

// libcurl's global setup must run once before any easy handle; call_once lets the first request on
// any thread do it.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// These deleters give the handle and header list owners that free them on every return path.
struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// The body as it arrives, refused once it passes the caller's capacity.
struct Reception {
    std::string body;
    std::size_t capacity = 0;
    bool too_large = false;
    const platform::ManualResetEvent* cancel = nullptr;
};

// The subtraction cannot wrap because body never grows past capacity. Example: capacity 100, 80
// held, 30 arriving: 30 > 20, so too_large is set and the short return stops libcurl.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* reception = static_cast<Reception*>(user);
    const std::size_t bytes = size * count;
    if (bytes > reception->capacity - reception->body.size()) {
        reception->too_large = true;
        return 0;  // ends the transfer with a write error
    }
    reception->body.append(data, bytes);
    return bytes;
}

// Returning 1 while the cancel event is set makes libcurl abort with CURLE_ABORTED_BY_CALLBACK,
// mapped to the cancelled error.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* reception = static_cast<const Reception*>(user);
    return reception->cancel != nullptr && reception->cancel->IsSet() ? 1 : 0;
}

// The scheme of `url` in lower case ("http", "https"), or empty when it names another one.
std::string SchemeOf(std::string_view url) {
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos) {
        return {};
    }
    const std::string_view scheme = url.substr(0, colon);
    if (platform::EqualsIgnoringAsciiCase(scheme, "http")) {
        return "http";
    }
    if (platform::EqualsIgnoringAsciiCase(scheme, "https")) {
        return "https";
    }
    return {};
}

int ErrorFor(CURLcode code, const Reception& reception) {
    // Checked before the code, because a refusal in OnBody surfaces from libcurl as a generic
    // write error.
    if (reception.too_large) {
        return kHttpErrorResponseTooLarge;
    }
    switch (code) {
        case CURLE_OK:
            return kHttpErrorNone;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return kHttpErrorUnrecognizedScheme;
        case CURLE_URL_MALFORMAT:
            return kHttpErrorInvalidUrl;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return kHttpErrorNameNotResolved;
        case CURLE_COULDNT_CONNECT:
            return kHttpErrorCannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return kHttpErrorTimeout;
        case CURLE_ABORTED_BY_CALLBACK:
            return kHttpErrorCancelled;
        case CURLE_FILESIZE_EXCEEDED:
            return kHttpErrorResponseTooLarge;
        case CURLE_TOO_MANY_REDIRECTS:
            return kHttpErrorRedirectFailed;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return kHttpErrorSecureFailure;
        case CURLE_OUT_OF_MEMORY:
            return kHttpErrorOutOfMemory;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return kHttpErrorInvalidResponse;
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
            return kHttpErrorConnectionError;
        // Every code not listed, a write error included, becomes the internal error.
        default:
            return kHttpErrorInternal;
    }
}

void PutNoLinkServer(std::span<char> response) {
    // As much of the marker as fits; a zero follows only when room is left, so a 5-byte buffer
    // gets five characters and no zero.
    const std::size_t n = std::min(response.size(), kNoLinkServer.size());
    std::memcpy(response.data(), kNoLinkServer.data(), n);
    if (n < response.size()) {
        response[n] = '\0';
    }
}

// Negative durations are clamped to 0 so they add nothing to the sums in HttpRequest.
long MillisOf(Millis value) {
    return static_cast<long>(std::max<Millis::rep>(value.count(), 0));
}

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// Runs the transfer, looking at `cancel` every kCancelPoll so that a stop is seen at once
// even while the server is silent.
CURLcode Perform(CURL* curl, const platform::ManualResetEvent* cancel) {
    if (cancel == nullptr) {
        return curl_easy_perform(curl);
    }
    constexpr int kCancelPoll = 50;  // ms
    const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    // A multi handle that cannot be set up is reported as out of memory.
    if (!multi || curl_multi_add_handle(multi.get(), curl) != CURLM_OK) {
        return CURLE_OUT_OF_MEMORY;
    }
    // Stays "aborted" unless a DONE message arrives, so leaving the loop through the cancel check
    // or a multi error reports cancellation.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    int running = 1;
    while (running > 0) {
        if (cancel->IsSet() || curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            break;
        }
        int left = 0;
        // Drains every queued message; the DONE one carries the transfer's own result and ends the
        // loop.
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                running = 0;
            }
        }
        if (running > 0) {
            // Waits at most 50 ms for socket activity, so the cancel event is looked at least that
            // often.
            curl_multi_poll(multi.get(), nullptr, 0, kCancelPoll, nullptr);
        }
    }
    // Detached before the multi handle is freed, because the caller still reads info from the easy
    // handle and frees it itself.
    curl_multi_remove_handle(multi.get(), curl);
    return result;
}

}  // namespace

HttpSettings HttpDefaults() {
    std::lock_guard lock(g_settings_mutex);
    return g_defaults;
}

void SetHttpDefaults(const HttpSettings& defaults) {
    std::lock_guard lock(g_settings_mutex);
    g_defaults = defaults;
}

void ResetHttpSettings() {
    {
        std::lock_guard lock(g_settings_mutex);
        g_settings = g_defaults;
    }
    g_last_error = kHttpErrorNone;
    g_last_status = 0;
}

HttpSettings CurrentHttpSettings() {
    std::lock_guard lock(g_settings_mutex);
    return g_settings;
}

void SetHttpSettings(const HttpSettings& settings) {
    std::lock_guard lock(g_settings_mutex);
    g_settings = settings;
}

int HttpLastError() {
    return g_last_error;
}

int HttpLastStatus() {
    return g_last_status;
}

int HttpRequest(std::string_view method, std::string_view url, std::span<const std::uint8_t> body,
                std::span<char> response, bool use_configured_proxy,
                const platform::ManualResetEvent* cancel) {
    if (url.empty()) {
        g_last_error = kHttpErrorEmptyUrl;
        return -1;
    }
    // Case is ignored; anything but POST or GET is refused before libcurl is touched.
    const bool post = platform::EqualsIgnoringAsciiCase(method, "POST");
    if (!post && !platform::EqualsIgnoringAsciiCase(method, "GET")) {
        g_last_error = kHttpErrorBadMethod;
        return -1;
    }
    InitCurlOnce();
    Easy easy(curl_easy_init());
    if (!easy) {
        g_last_error = kHttpErrorOutOfMemory;
        return -1;
    }
    // A snapshot: settings changed during the transfer affect only later requests.
    const HttpSettings settings = CurrentHttpSettings();
    CURL* curl = easy.get();
    const std::string address(url);
    const std::string scheme = SchemeOf(url);

    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    // Keeps libcurl from using signals for its time-outs, which matters when requests run off the
    // main thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, settings.user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects stay within the scheme the caller chose: never from https down to http.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    // For an address with neither scheme redirects are limited to http, though the first request
    // is already refused by the protocol list.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, scheme.empty() ? "http" : scheme.c_str());

    // With the defaults: connect 0 + 60000 = 60000 ms, whole exchange 60000 + 30000 + 30000 =
    // 120000 ms.
    const long connect_ms = MillisOf(settings.resolve_timeout) + MillisOf(settings.connect_timeout);
    const long total_ms =
        connect_ms + MillisOf(settings.send_timeout) + MillisOf(settings.receive_timeout);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, total_ms);

    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, settings.verify_server_certificate ? 1L : 0L);
    // Level 2 requires the certificate's name to match the host.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, settings.verify_server_certificate ? 2L : 0L);
    // The given file replaces the system store; clearing CAPATH keeps a built-in directory from
    // adding authorities.
    if (!settings.ca_file.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, settings.ca_file.c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    if (use_configured_proxy) {
        curl_easy_setopt(curl, CURLOPT_PROXY, settings.proxy_server.c_str());
        // An empty no-proxy list overrides the environment's no_proxy, so every host goes through
        // this proxy.
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    }

    // The header block: the body's length, the form type and the service's media type. An
    // empty "Expect:" keeps libcurl from waiting for a 100-continue on larger bodies.
    const std::string length_header = std::string(kContentLength) + std::to_string(body.size());
    curl_slist* list = nullptr;
    // A failed append records out of memory and stops the loop; the request goes on with the
    // headers appended so far.
    for (const std::string_view line :
         {std::string_view(length_header), kContentType, kAccept, std::string_view("Expect:")}) {
        curl_slist* extended = curl_slist_append(list, std::string(line).c_str());
        if (extended == nullptr) {
            g_last_error = kHttpErrorOutOfMemory;
            break;
        }
        list = extended;
    }
    // Owned here until the function returns, since libcurl reads the list during the transfer.
    const HeaderList headers(list);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    if (post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    // A GET with a body sends it as POST fields and forces the method name back to GET.
    if (!body.empty()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        if (!post) {
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
        }
    } else if (post) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    }

    Reception reception;
    reception.capacity = response.size();
    reception.cancel = cancel;
    // libcurl refuses a body whose announced size exceeds the buffer before it arrives; OnBody
    // catches bodies of unannounced size.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(response.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reception);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &reception);
    // Progress callbacks are off unless this is 0, and OnProgress is what lets a cancel abort the
    // blocking path.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = Perform(curl, cancel);

    // Read whatever the result; a request size of 0 means no request bytes left this machine.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    long request_size = 0;
    curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &request_size);
    g_last_status = static_cast<int>(status);

    // The body fits, since OnBody never holds more than response.size(); no terminating zero is
    // added.
    if (code == CURLE_OK) {
        std::memcpy(response.data(), reception.body.data(), reception.body.size());
        return static_cast<int>(reception.body.size());
    }
    int error = ErrorFor(code, reception);
    // The first address already passed the protocol list, so an unsupported protocol after bytes
    // were sent comes from a redirect.
    if (code == CURLE_UNSUPPORTED_PROTOCOL && request_size > 0) {
        error = kHttpErrorRedirectFailed;  // a redirect to another scheme was refused
    }
    g_last_error = error;
    platform::TraceFormat("HTTP request failed: %s (%d)", curl_easy_strerror(code), error);
    // Nothing left this machine: the caller sees the no-server marker. Otherwise the request
    // was sent and the answer is missing or refused; the buffer stays as it was.
    if (request_size == 0 && status == 0) {
        PutNoLinkServer(response);
    }
    // 0 for every failure once the transfer started, whatever the buffer now holds.
    return 0;
}

}  // namespace calvorn::net
