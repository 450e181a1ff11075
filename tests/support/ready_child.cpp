#include "tests/support/ready_child.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

ReadyChild StartReadyChild(const std::function<std::vector<std::string>(int fd)>& args)
{
    ReadyChild child;
    int fds[2];
    if (pipe(fds) != 0)
        return child;
    // Built before the fork: the child only calls what is safe there.
    const std::vector<std::string> words = args(fds[1]);
    std::vector<char*> argv;
    for (const std::string& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The server must not outlive a test that crashed, nor hold the
        // test's output pipes open.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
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

void StopReadyChild(pid_t& pid)
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    pid = -1;
}
