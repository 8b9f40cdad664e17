// bench_measure: runs one program and reports what it cost.
//
// Usage: bench_measure <program> [arguments...]
// The program's standard output and error are passed through. When it has
// ended, one line goes to standard error:
//   measure: status=<exit status> wall=<seconds> user=<seconds> sys=<seconds> maxrss_kb=<KB>
// with the wall time from start to end and the peak resident memory of the
// program (and of any children it waited for). The exit status of
// bench_measure is the program's.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_measure <program> [arguments...]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("bench_measure: fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[1], argv + 1);
        std::fprintf(stderr, "bench_measure: cannot run %s: %s\n", argv[1], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) < 0) {
        std::perror("bench_measure: wait4");
        return 2;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    std::fprintf(stderr, "measure: status=%d wall=%.6f user=%.6f sys=%.6f maxrss_kb=%ld\n", code,
                 wall, seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_maxrss);
    return code;
}
