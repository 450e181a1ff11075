#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// A helper server (Xvfb, a bus daemon) that tells it is ready by writing
// one line to a file descriptor it is handed.
struct ReadyChild {
    pid_t pid = -1;   // -1 when it did not start or said nothing
    std::string line; // what it wrote, without the newline
};

// Runs the program args(fd) names, fd being the pipe it writes its line
// to, with its standard streams on /dev/null; waits up to 15 s for the line.
ReadyChild StartReadyChild(const std::function<std::vector<std::string>(int fd)>& args);

// Runs args with its standard output and error going to logPath (for a
// server that says it is ready only there); its pid, -1 on failure.
pid_t StartLoggedChild(const std::vector<std::string>& args, const std::string& logPath);

// Ends the child (SIGTERM) and reaps it; pid becomes -1.
void StopReadyChild(pid_t& pid);
