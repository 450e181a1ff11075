#include "tests/support/ready_child.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Forks and runs argv with standard input on /dev/null and its output on
// outputFd (-1: /dev/null); the child dies with the test. -1 on failure.
pid_t Spawn(const std::vector<std::string>& words, int outputFd, int closeInChild)
{
    // Built before the fork: the child only calls what is safe there.
    std::vector<char*> argv;
    for (const std::string& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (closeInChild >= 0)
            close(closeInChild);
        // The server must not outlive a test that crashed, nor hold the
        // test's output pipes open.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int devNull = open("/dev/null", O_RDWR);
        const int out = outputFd >= 0 ? outputFd : devNull;
        if (devNull >= 0)
            dup2(devNull, STDIN_FILENO);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}
} // namespace

ReadyChild StartReadyChild(const std::function<std::vector<std::string>(int fd)>& args)
{
    ReadyChild child;
    int fds[2];
    if (pipe(fds) != 0)
        return child;
    const pid_t pid = Spawn(args(fds[1]), -1, fds[0]);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return child;
    }
    child.pid = pid;
    pollfd pfd{fds[0], POLLIN, 0};
    char c;
    while (poll(&pfd, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        child.line += c;
    close(fds[0]);
    if (child.line.empty())
        StopReadyChild(child.pid);
    return child;
}

pid_t StartLoggedChild(const std::vector<std::string>& args, const std::string& logPath)
{
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log < 0)
        return -1;
    const pid_t pid = Spawn(args, log, -1);
    close(log);
    return pid;
}

void StopReadyChild(pid_t& pid)
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    pid = -1;
}
