#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace kelm::host::testing {

// kelmpen-host run as a user runs it: its own process, its output read as
// it comes.
class HostProcess {
public:
    HostProcess() = default;
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;
    // Kills a process still running.
    ~HostProcess();

    // Starts the program with the arguments, in `folder`, with the extra
    // environment ("NAME=value"; a bare "NAME" takes the variable out).
    // False when it cannot start.
    bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
               const std::vector<std::string>& environment = {});
    // Starts as Start does, watched: the host tells what its window shows as
    // the screen shows it, one line at a time, and waits for each to be
    // answered (host/HostWatch.h).
    bool StartWatched(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                      const std::vector<std::string>& environment = {});
    // Reads the host's lines, answering those that do not start with
    // `prefix`, until one does: the host holds there, its window showing
    // that moment, until Go. False at the time-out or when the host ended.
    bool WaitForSignal(const std::string& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // The line WaitForSignal stopped at.
    const std::string& Signal() const { return m_signal; }
    // Lets the host go on from the line it holds at.
    void Go();
    // Stops watching: the host goes on and is told nothing more.
    void StopWatching();
    // Reads standard output until it holds `text`; false at the time-out or
    // the end of the output.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Stops watching and waits for the process to end (killed at the
    // time-out); the exit code, or -1 for a process that did not exit by itself.
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(120));

    const std::string& Output() const { return m_out; }
    const std::string& Errors() const { return m_err; }

private:
    bool Launch(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                const std::vector<std::string>& environment, bool watched);
    // Reads whatever is ready within the time; false when every stream ended.
    bool ReadSome(std::chrono::milliseconds timeout);

    pid_t m_pid = -1;
    int m_outFd = -1;
    int m_errFd = -1;
    int m_watchFd = -1;
    std::string m_out;
    std::string m_err;
    std::string m_watched;  // lines of the watch not taken yet
    std::string m_signal;
};

// Runs and waits: the exit code, the output and the errors.
int RunHost(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
            std::string* output, std::string* errors, const std::vector<std::string>& environment = {});

// A new empty folder under the test's temporary folder.
std::string MakeTempFolder(const std::string& name);

}  // namespace kelm::host::testing
