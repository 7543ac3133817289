/*
 * Runs the Python test server as a child process for one test. The constructor writes an empty
 * script, makes a self-signed certificate for HTTPS, spawns the server and reads the port it
 * prints on its first line. Tests then change the answers by rewriting script.json through
 * SetScript or Answer, and read what arrived through Requests, which parses log.jsonl line by
 * line. The script, log, certificate and key all live in the object's temporary folder, and the
 * destructor kills and reaps the child. Started reports whether a port was read; when it is false,
 * the constructor has already recorded a test failure.
 */
#pragma once

// Starts tests/net/http_test_server.py on 127.0.0.1 (plain HTTP, or HTTPS with a self-signed
// certificate for 127.0.0.1 made by the openssl command), and reads back what it received.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/test_support.h"

// posix_spawn is given the test process's own environment, so variables changed by a test reach
// the server.
extern char** environ;

namespace calvorn::net::testing {

// One request as the server logged it.
struct LoggedRequest {
    std::string method;
    std::string path;
    // Kept as an ordered list of pairs, so repeated headers and their order survive.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (any case), or empty.
    std::string Header(std::string_view name) const {
        // Compares names without regard to case; the unsigned char casts keep tolower defined for
        // bytes above 127.
        for (const auto& [key, value] : headers) {
            if (key.size() == name.size() &&
                std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) ==
                           std::tolower(static_cast<unsigned char>(b));
                })) {
                return value;
            }
        }
        // A missing header and a header with an empty value both give an empty string.
        return {};
    }
};

// Keeps proxies of the environment away from the tests' requests to 127.0.0.1.
class NoProxyEnvironment {
    platform::testing::ScopedEnv http_{"http_proxy", std::nullopt};
    platform::testing::ScopedEnv https_{"https_proxy", std::nullopt};
    platform::testing::ScopedEnv https_upper_{"HTTPS_PROXY", std::nullopt};
    platform::testing::ScopedEnv all_{"all_proxy", std::nullopt};
    platform::testing::ScopedEnv all_upper_{"ALL_PROXY", std::nullopt};
};

class TestHttpServer {
public:
    enum class Scheme { kHttp, kHttps };

    explicit TestHttpServer(Scheme scheme = Scheme::kHttp) : scheme_(scheme) {
        // The script file has to exist before the server starts, so an empty object is written
        // first.
        SetScript(Json::Value(Json::objectValue));
        // The server is told where to read its script and where to write its log, both inside
        // folder_.
        std::vector<std::string> args = {"/usr/bin/python3",
                                         CALVORN_SOURCE_DIR "/tests/net/http_test_server.py",
                                         "--script",
                                         (folder_ / "script.json").string(),
                                         "--log",
                                         (folder_ / "log.jsonl").string()};
        if (scheme == Scheme::kHttps) {
            // On failure Start is skipped, so port_ stays 0 and Started returns false.
            if (!MakeCertificate()) {
                ADD_FAILURE() << "the openssl command could not make a test certificate";
                return;
            }
            args.insert(args.end(),
                        {"--cert", CertFile().string(), "--key", (folder_ / "key.pem").string()});
        }
        Start(args);
    }
    ~TestHttpServer() {
        // pid_ is positive only after a successful spawn; waitpid reaps the killed child so that
        // no zombie is left.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Copies would share the folder and the child, and each copy's destructor would kill that
    // child.
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    bool Started() const { return port_ > 0; }
    int Port() const { return port_; }
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", no trailing slash.
    std::string Origin() const {
        return std::string(scheme_ == Scheme::kHttps ? "https" : "http") +
               "://127.0.0.1:" + std::to_string(port_);
    }
    // The self-signed certificate, which is also its own authority.
    std::filesystem::path CertFile() const { return folder_ / "cert.pem"; }

    // What the server answers from now on (see http_test_server.py).
    void SetScript(const Json::Value& script) {
        // Replaces the whole file. The temporary stream closes at the end of the statement, so the
        // full script is on disk when SetScript returns.
        std::ofstream(folder_ / "script.json") << Json::FastWriter().write(script);
    }
    // Replaces any earlier script, with all its other keys, by just a status and a body.
    void Answer(int status, const std::string& body) {
        Json::Value script;
        script["status"] = status;
        script["body"] = body;
        SetScript(script);
    }

    // Reads the log afresh on every call, so the result covers every request logged so far.
    std::vector<LoggedRequest> Requests() const {
        std::vector<LoggedRequest> requests;
        std::ifstream log(folder_ / "log.jsonl");
        std::string line;
        while (std::getline(log, line)) {
            Json::Value entry;
            // Lines that do not parse as JSON are skipped instead of ending the read.
            if (!Json::Reader().parse(line, entry)) {
                continue;
            }
            LoggedRequest request;
            request.method = entry["method"].asString();
            request.path = entry["path"].asString();
            for (const Json::Value& header : entry["headers"]) {
                request.headers.emplace_back(header[0].asString(), header[1].asString());
            }
            // The body is logged as hex, two digits per byte, so "613d31" becomes "a=1"; a
            // trailing odd digit is dropped by the i + 1 bound.
            const std::string hex = entry["body_hex"].asString();
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
                request.body.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            }
            requests.push_back(std::move(request));
        }
        return requests;
    }

private:
    bool MakeCertificate() {
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
            " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
            (folder_ / "key.pem").string() + "' -out '" + CertFile().string() + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    // Spawns the server with its standard output on a pipe, then reads up to the first newline,
    // which holds the port number.
    void Start(const std::vector<std::string>& args) {
        int pipe_ends[2];
        // O_CLOEXEC keeps the child from inheriting stray pipe ends; the dup2 to standard output
        // gives the child a copy without that flag.
        if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
        // posix_spawn takes non-const pointers; the strings in args outlive the call.
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        // After a failed spawn, pid_ goes back to 0, so the read loop is skipped and the
        // destructor signals nothing.
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = 0;
        }
        // After the spawn, the parent closes its own write end so that read returns 0 if the child
        // exits without printing, which ends the loop.
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_ends[1]);
        std::string line;
        // Each poll waits at most 20 seconds. The loop ends on a newline, end of file, a read
        // error, or a poll that times out or fails.
        pollfd ready{pipe_ends[0], POLLIN, 0};
        // A guard against a server that never starts, not a measurement.
        while (pid_ > 0 && line.find('\n') == std::string::npos && ::poll(&ready, 1, 20000) > 0) {
            char buffer[64];
            const ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            line.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(pipe_ends[0]);
        // atoi reads the leading digits and stops at the newline; empty or non-numeric output
        // gives 0, which is reported below.
        port_ = std::atoi(line.c_str());
        if (port_ <= 0) {
            ADD_FAILURE() << "the test server did not start";
        }
    }

    Scheme scheme_;
    // Holds script.json, log.jsonl, cert.pem and key.pem, and is constructed before the
    // constructor body writes into it.
    platform::testing::TempFolder folder_;
    // 0 means there is no child to kill.
    pid_t pid_ = 0;
    // Stays 0 until the server's port is read.
    int port_ = 0;
};

}  // namespace calvorn::net::testing
