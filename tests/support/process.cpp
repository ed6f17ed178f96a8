/*
 * Starts a program in its own process group, waits for it within a time limit and ends it together
 * with its group. The constructor prepares all strings, forks, sets up the child and learns
 * through a pipe whether exec was reached. Waiting has two steps: WaitUnreaped only observes the
 * end, then Reap kills the group's leftovers, collects the result and stores it in Status. Once
 * Status is set no method signals the group again, because the system may reuse its id.
 */
#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

using namespace std::chrono_literals;

namespace {

// What the child reports through the close-on-exec pipe when it cannot reach exec.
struct ChildFailure {
    // The number that StageName turns into words; it must match the one the constructor passes to
    // FailInChild.
    int Stage;
    int Error;
};

const char* StageName(int stage) {
    switch (stage) {
    case 1:
        return "redirecting output";
    case 2:
        return "changing directory";
    case 3:
        return "dropping supplementary groups";
    case 4:
        return "setgid";
    case 5:
        return "setuid";
    case 6:
        return "exec";
    default:
        return "starting";
    }
}

std::map<std::string, std::string> ChildEnvironment(const ProcessOptions& options) {
    std::map<std::string, std::string> result;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        // Splits at the first equals sign, so A=b=c gives A the value b=c; an entry without one is
        // dropped.
        if (equals != std::string::npos)
            result[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : options.Environment)
        result[name] = value;
    for (const auto& name : options.UnsetEnvironment)
        result.erase(name);
    // Applied last, so HOME is set even when UnsetEnvironment names it.
    if (options.Home)
        result["HOME"] = options.Home->string();
    return result;
}

std::string ResolveProgram(const std::string& program,
                           const std::map<std::string, std::string>& environment) {
    // A name with a slash is not checked here; if it cannot be run, the child reports that at
    // exec.
    if (program.find('/') != std::string::npos)
        return program;
    // This is the child's PATH, so one given in the options also steers the lookup.
    const auto path = environment.find("PATH");
    const std::string searchPath =
        path != environment.end() ? path->second : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The bound includes the size itself so that an empty last element counts: for "/bin:" the
    // second round starts at 5, the length, and looks in the current folder.
    while (start <= searchPath.size()) {
        size_t end = searchPath.find(':', start);
        if (end == std::string::npos)
            end = searchPath.size();
        const std::string folder = end > start ? searchPath.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    throw std::runtime_error("program not found in PATH: " + program);
}

[[noreturn]] void FailInChild(int pipeFd, int stage) {
    // errno is captured first, because the write may change it.
    const ChildFailure failure{stage, errno};
    [[maybe_unused]] auto written = write(pipeFd, &failure, sizeof failure);
    // Skips the exit handlers and stdio buffers copied from the parent, which exit would run and
    // flush a second time.
    _exit(127);
}

// An exit with 3 becomes code 3 and signal 0; an end by SIGKILL becomes code -1 and signal 9.
ExitStatus FromWaitStatus(int status) {
    if (WIFEXITED(status))
        return ExitStatus{WEXITSTATUS(status), 0};
    if (WIFSIGNALED(status))
        return ExitStatus{-1, WTERMSIG(status)};
    return ExitStatus{};
}

} // namespace

std::string Describe(const ExitStatus& status) {
    if (status.Exited())
        return "exit code " + std::to_string(status.Code);
    return "signal " + std::to_string(status.Signal) + " (" + strsignal(status.Signal) + ")";
}

Process::Process(const ProcessOptions& options) {
    if (options.Argv.empty())
        throw std::runtime_error("Process: empty argv");
    const auto environment = ChildEnvironment(options);
    const std::string program = ResolveProgram(options.Argv[0], environment);

    // Everything the child touches is prepared here: only async-signal-safe calls follow fork.
    std::vector<std::string> environmentText;
    for (const auto& [name, value] : environment)
        environmentText.push_back(name + "=" + value);
    std::vector<char*> argv;
    for (const auto& argument : options.Argv)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // These pointers refer into environmentText, so they are taken only after it has stopped
    // growing, and it must outlive the exec.
    std::vector<char*> envp;
    for (const auto& entry : environmentText)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const std::string output =
        options.OutputFile.empty() ? std::string("/dev/null") : options.OutputFile.string();
    const std::string errorOutput = options.ErrorFile.string();
    const std::string workingDirectory =
        options.WorkingDirectory ? options.WorkingDirectory->string() : std::string();

    int failurePipe[2];
    // Close-on-exec makes a successful exec close the child's write end, which the parent sees as
    // end of file.
    if (pipe2(failurePipe, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe2: ") + strerror(errno));

    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(failurePipe[0]);
        close(failurePipe[1]);
        throw std::runtime_error(std::string("fork: ") + strerror(error));
    }
    if (pid == 0) {
        setpgid(0, 0);
        sigset_t all;
        sigfillset(&all);
        // The signal mask and ignored signals survive exec, so both are reset, or the program
        // would inherit the test's settings.
        sigprocmask(SIG_UNBLOCK, &all, nullptr);
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal)
            sigaction(signal, &defaultAction, nullptr);

        const int input = open("/dev/null", O_RDONLY);
        const int sink = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int errors = errorOutput.empty()
                               ? sink
                               : open(errorOutput.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (input < 0 || sink < 0 || errors < 0 || dup2(input, 0) < 0 || dup2(sink, 1) < 0 ||
            dup2(errors, 2) < 0)
            FailInChild(failurePipe[1], 1);
        // If the parent had a standard stream closed, open may return 0, 1 or 2, and that
        // descriptor must stay.
        if (input > 2)
            close(input);
        if (sink > 2)
            close(sink);
        if (errors > 2 && errors != sink)
            close(errors);
        // Marks the descriptors instead of closing them, because the failure pipe is still needed
        // until exec. The loop is the fallback when the call fails.
        if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            for (int fd = 3; fd < 4096; ++fd)
                fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        // Must follow the marking above, which would otherwise close these at exec too.
        for (const int fd : options.InheritedFds)
            fcntl(fd, F_SETFD, 0);

        if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0)
            FailInChild(failurePipe[1], 2);
        // Groups and gid are changed before the uid, since a process that has given up root may no
        // longer change them.
        if (options.Uid && setgroups(0, nullptr) != 0)
            FailInChild(failurePipe[1], 3);
        if (options.Gid && setgid(*options.Gid) != 0)
            FailInChild(failurePipe[1], 4);
        if (options.Uid && setuid(*options.Uid) != 0)
            FailInChild(failurePipe[1], 5);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve has failed, as it does not return on success.
        FailInChild(failurePipe[1], 6);
    }

    // Both sides set the group so that signalling it works whichever runs first.
    setpgid(pid, pid);
    // Without this the parent would hold a write end itself, and the read below would never see
    // end of file after a successful exec.
    close(failurePipe[1]);
    ChildFailure failure{};
    ssize_t got;
    do {
        got = read(failurePipe[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    close(failurePipe[0]);
    // A whole record means the child gave up before exec, so it is reaped here and the constructor
    // throws; zero bytes mean that the program is running.
    if (got == static_cast<ssize_t>(sizeof failure)) {
        int status = 0;
        waitpid(pid, &status, 0);
        throw std::runtime_error("cannot start " + program + ": " + StageName(failure.Stage) +
                                 ": " + strerror(failure.Error));
    }
    ChildPid = pid;
}

Process::~Process() {
    if (IsStarted())
        Kill();
}

Process::Process(Process&& other) noexcept : ChildPid(other.ChildPid), Status(other.Status) {
    // The source no longer counts as started, so its destructor leaves the child alone.
    other.ChildPid = -1;
    other.Status.reset();
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // The child held so far is ended first, or nothing would be left to reap it.
        if (IsStarted())
            Kill();
        ChildPid = other.ChildPid;
        Status = other.Status;
        other.ChildPid = -1;
        other.Status.reset();
    }
    return *this;
}

bool Process::WaitUnreaped(Milliseconds timeout) {
    return WaitUntil(
        [this] {
            siginfo_t info{};
            // WNOWAIT leaves the exited child in place. With WNOHANG the call also succeeds while
            // the child runs, but si_pid then stays 0, hence the comparison.
            return waitid(P_PID, static_cast<id_t>(ChildPid), &info, WEXITED | WNOHANG | WNOWAIT) ==
                       0 &&
                   info.si_pid == ChildPid;
        },
        timeout, 5ms);
}

void Process::Reap() {
    // The exited leader still holds the group id, so leftovers of the group can be signalled.
    kill(-ChildPid, SIGKILL);
    int status = 0;
    pid_t result;
    do {
        result = waitpid(ChildPid, &status, 0);
    } while (result < 0 && errno == EINTR);
    // Status is filled even when waitpid fails, so callers may dereference it and no second reap
    // is tried.
    Status = result == ChildPid ? FromWaitStatus(status) : ExitStatus{};
}

bool Process::IsRunning() {
    if (!IsStarted() || Status)
        return false;
    if (!WaitUnreaped(0ms))
        return true;
    Reap();
    return false;
}

std::optional<ExitStatus> Process::WaitForExit(Milliseconds timeout) {
    if (!IsStarted())
        return std::nullopt;
    // After the first reap the stored result is returned at once, whatever the timeout.
    if (!Status) {
        if (!WaitUnreaped(timeout))
            return std::nullopt;
        Reap();
    }
    return Status;
}

void Process::Signal(int signal) const {
    if (IsStarted() && !Status)
        kill(-ChildPid, signal);
}

ExitStatus Process::Kill(Milliseconds grace) {
    if (!IsStarted())
        return ExitStatus{};
    if (!Status) {
        kill(-ChildPid, SIGTERM);
        // Only the leader's exit is awaited; members of the group that outlive SIGTERM get SIGKILL
        // in Reap.
        if (!WaitUnreaped(grace)) {
            kill(-ChildPid, SIGKILL);
            WaitUnreaped(10s);
        }
        Reap();
    }
    return *Status;
}

ExitStatus RunToEnd(const ProcessOptions& options, Milliseconds timeout) {
    Process process(options);
    if (auto status = process.WaitForExit(timeout))
        return *status;
    // Kill allows its default grace of three seconds, so the call can last longer than timeout.
    process.Kill();
    throw std::runtime_error("timed out: " + options.Argv[0]);
}
