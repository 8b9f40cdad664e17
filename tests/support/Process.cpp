/*
 * Runs a program as a child process through fork and execv, with three pipes standing in for its
 * standard input, output and error. The parent closes the child's pipe ends and then polls in one
 * loop, draining output and error while feeding Input in pieces, so a child that fills one pipe
 * never blocks against the other. The loop ends when both output pipes reach end of file, and only
 * then does the parent wait for the child and turn its status into a number.
 */
#include "tests/support/Process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaly::testing {

ProcessResult RunProcess(const std::string& Program, const std::vector<std::string>& Arguments,
                         const std::string& Input, const std::vector<std::string>& Environment,
                         const std::string& WorkingFolder) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // After dup2 the child closes all six pipe descriptors; a stray write end left open would
        // keep the parent from ever seeing end of file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        // Codes 126 and 127 mark a failed chdir and a failed exec, which the child reports instead
        // of running the program.
        if (!WorkingFolder.empty() && chdir(WorkingFolder.c_str()) != 0)
            _exit(126);
        for (const std::string& e : Environment)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(Program.c_str()));
        for (const std::string& a : Arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(Program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // With SIGPIPE ignored, writing to a child that closed its input returns an error instead of
    // killing the test process.
    signal(SIGPIPE, SIG_IGN);

    ProcessResult result;
    std::size_t written = 0;
    // Closing input at once lets the child see end of file without waiting.
    if (Input.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        const int n = in[1] >= 0 ? 3 : 2;
        if (poll(fds, n, -1) < 0 && errno != EINTR)
            break;
        char buffer[65536];
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP))) {
            const ssize_t r = read(out[0], buffer, sizeof buffer);
            if (r > 0)
                result.Out.append(buffer, static_cast<std::size_t>(r));
            else if (r == 0)
                outOpen = false;
        }
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
            const ssize_t r = read(err[0], buffer, sizeof buffer);
            if (r > 0)
                result.Err.append(buffer, static_cast<std::size_t>(r));
            else if (r == 0)
                errOpen = false;
        }
        if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t w = write(in[1], Input.data() + written, Input.size() - written);
            if (w > 0)
                written += static_cast<std::size_t>(w);
            // A write error or complete input closes the pipe, which also drops it from the next
            // poll.
            if (w < 0 || written == Input.size()) {
                close(in[1]);
                in[1] = -1;
            }
        }
    }
    if (in[1] >= 0)
        close(in[1]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by signal 9 gives 128 + 9 = 137.
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace tessaly::testing
