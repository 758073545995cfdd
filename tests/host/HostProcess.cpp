/*
 * Runs a program as a child process with its standard output and error each on a pipe and, when
 * watched, a Unix socket on descriptor 3, gathering what they carry into strings. Launch builds
 * the environment and argument lists, forks and execs. ReadSome is the one place that reads: it
 * polls all three descriptors and closes each at its end, while WaitForOutput, WaitForSignal and
 * Wait call it in short slices until their condition or deadline. A descriptor of -1 means that
 * stream is closed or was never opened.
 */
#include "tests/host/HostProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>

#include <gtest/gtest.h>

namespace kelm::host::testing {

extern "C" char** environ;

// A child still running is killed and reaped so no zombie is left; then each descriptor still open
// is closed.
HostProcess::~HostProcess() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_outFd >= 0) ::close(m_outFd);
    if (m_errFd >= 0) ::close(m_errFd);
    if (m_watchFd >= 0) ::close(m_watchFd);
}

bool HostProcess::Start(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                        const std::vector<std::string>& environment) {
    return Launch(program, args, folder, environment, false);
}

bool HostProcess::StartWatched(const std::string& program, const std::vector<std::string>& args,
                               const std::string& folder, const std::vector<std::string>& environment) {
    return Launch(program, args, folder, environment, true);
}

namespace {

// The descriptor the watched host finds its watch at.
constexpr int kWatchFd = 3;

}  // namespace

bool HostProcess::Launch(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                         const std::vector<std::string>& environment, bool watched) {
    int out[2];
    int err[2] = {-1, -1};
    int watch[2] = {-1, -1};
    // O_CLOEXEC keeps the parent's ends out of the exec'd program; the child's own ends reach it
    // only through dup2 onto 1, 2 and 3, which clears that flag on the copies.
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    if (::pipe2(err, O_CLOEXEC) != 0 ||
        (watched && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, watch) != 0)) {
        for (int fd : {out[0], out[1], err[0], err[1]}) {
            if (fd >= 0) ::close(fd);
        }
        return false;
    }
    // The extra entries first: a name given twice reads as its first entry.
    // A bare name takes the variable out.
    std::vector<std::string> envText;
    if (watched) envText.push_back("KELM_HOST_WATCH_FD=" + std::to_string(kWatchFd));
    // Each bare name becomes the prefix "NAME=", so only that variable is dropped from the
    // inherited environment, not one whose name merely starts the same.
    std::vector<std::string> removed;
    for (const std::string& e : environment) {
        if (e.find('=') == std::string::npos) {
            removed.push_back(e + "=");
        } else {
            envText.push_back(e);
        }
    }
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        bool keep = true;
        for (const std::string& prefix : removed) keep = keep && !entry.starts_with(prefix);
        if (keep) envText.emplace_back(entry);
    }
    std::vector<char*> env;
    for (std::string& e : envText) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> argText{program};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);

    m_pid = ::fork();
    // The child sends its standard output and error into the pipes, closes its standard input and
    // enters the folder; exit code 126 marks a folder it could not enter and 127 a program it
    // could not exec.
    if (m_pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (watched) {
            // Kept across exec: dup2 leaves the copy open, and one already in place is let open.
            if (watch[1] == kWatchFd) {
                ::fcntl(kWatchFd, F_SETFD, 0);
            } else {
                ::dup2(watch[1], kWatchFd);
            }
        }
        ::close(0);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execve(program.c_str(), argv.data(), env.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (watched) ::close(watch[1]);
    m_outFd = out[0];
    m_errFd = err[0];
    m_watchFd = watch[0];
    return m_pid > 0;
}

bool HostProcess::ReadSome(std::chrono::milliseconds timeout) {
    pollfd fds[3] = {{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}, {m_watchFd, POLLIN, 0}};
    if (m_outFd < 0 && m_errFd < 0 && m_watchFd < 0) return false;
    // A time-out or a failed poll reads as nothing ready yet, not as the end; poll skips any entry
    // whose descriptor is -1.
    if (::poll(fds, 3, static_cast<int>(timeout.count())) <= 0) return true;
    int* owned[3] = {&m_outFd, &m_errFd, &m_watchFd};
    std::string* text[3] = {&m_out, &m_err, &m_watched};
    for (int i = 0; i < 3; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        // A read of zero bytes (end of stream) or an error closes that stream, and it is left out
        // of later polls.
        if (n > 0) {
            text[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
            ::close(*owned[i]);
            *owned[i] = -1;
        }
    }
    return true;
}

bool HostProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (m_out.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadSome(std::min(left, std::chrono::milliseconds(100)))) return false;
    }
    return true;
}

bool HostProcess::WaitForSignal(const std::string& prefix, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Lines already buffered are taken before reading more; each line that does not match is
        // answered with Go, so the host moves past it instead of holding.
        if (const std::size_t newline = m_watched.find('\n'); newline != std::string::npos) {
            std::string line = m_watched.substr(0, newline);
            m_watched.erase(0, newline + 1);
            if (line.starts_with(prefix)) {
                m_signal = std::move(line);
                return true;
            }
            Go();
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (m_watchFd < 0 || left.count() <= 0 || !ReadSome(std::min(left, std::chrono::milliseconds(100)))) {
            return false;
        }
    }
}

void HostProcess::Go() {
    if (m_watchFd >= 0) ::send(m_watchFd, "go\n", 3, MSG_NOSIGNAL);
}

void HostProcess::StopWatching() {
    if (m_watchFd >= 0) ::close(m_watchFd);
    m_watchFd = -1;
    m_watched.clear();
}

int HostProcess::Wait(std::chrono::milliseconds timeout) {
    // Watching stops first so a watched host does not hold, waiting for an answer, while this
    // waits for it to exit.
    StopWatching();
    if (m_pid <= 0) return -1;
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        // Output is read while waiting so the child does not block on a full pipe before it can
        // exit.
        ReadSome(std::chrono::milliseconds(20));
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) break;
        if (std::chrono::steady_clock::now() > end) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
            return -1;
        }
    }
    m_pid = -1;
    // After the exit, output still in the pipes is drained until both stdout and stderr reach
    // their end; the watch is already closed, so ReadSome returns false only then.
    while (ReadSome(std::chrono::milliseconds(100)) && (m_outFd >= 0 || m_errFd >= 0)) {
    }
    // A child ended by a signal gives -1, like one killed at the time-out.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunHost(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
            std::string* output, std::string* errors, const std::vector<std::string>& environment) {
    HostProcess process;
    if (!process.Start(program, args, folder, environment)) return -1;
    const int code = process.Wait();
    *output = process.Output();
    *errors = process.Errors();
    return code;
}

std::string MakeTempFolder(const std::string& name) {
    // mkdtemp replaces the six X's in place, so pattern becomes the created folder's path; on
    // failure an empty string is returned.
    std::string pattern = ::testing::TempDir() + name + "-XXXXXX";
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

}  // namespace kelm::host::testing
