// A child process for the tool server's tests and benchmarks, and the loop
// that serves the link while it runs:
// - ChildProcess: a program found on PATH started with a fixed argument list
//   (no shell), its standard output on a pipe, its standard input on a pipe
//   or /dev/null, its standard error shared with this process; killed and
//   reaped when dropped.
// - RequestWatch: an inotify watch on a link's "requests" folder.
// - serveUntil: reads the child's output, and calls `serve` whenever a request
//   file has appeared, until the output is enough or a deadline; readToEnd
//   reads all of it.
// Inline. Used from one thread.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace selvarin::testing {

class ChildProcess {
public:
    // Starts `argv` (the program found on PATH) with standard output on a
    // pipe, standard input on a pipe when `pipeInput` (else /dev/null), and
    // standard error shared with this process.
    ChildProcess(const std::vector<std::string>& argv, bool pipeInput) {
        int out[2];
        int in[2] = {-1, -1};
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        if (pipeInput && ::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        if (pipeInput) {
            posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        const int spawned = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        output_ = out[0];
        if (pipeInput) {
            ::close(in[0]);
            input_ = in[1];
        }
        if (spawned != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + argv.front() + ": " + std::strerror(spawned));
        }
    }
    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (input_ >= 0) ::close(input_);
        if (output_ >= 0) ::close(output_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int output() const { return output_; }
    int input() const { return input_; }
    void closeInput() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }
    // Waits for the child to end; its exit code, or 128 + the signal.
    int wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

class RequestWatch {
public:
    explicit RequestWatch(const std::filesystem::path& requests) {
        descriptor_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (descriptor_ < 0 || ::inotify_add_watch(descriptor_, requests.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
            throw std::runtime_error("cannot watch " + requests.string());
        }
    }
    ~RequestWatch() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    RequestWatch(const RequestWatch&) = delete;
    RequestWatch& operator=(const RequestWatch&) = delete;

    int descriptor() const { return descriptor_; }
    // Reads the events waiting.
    void drain() const {
        char events[4096];
        while (::read(descriptor_, events, sizeof events) > 0) {
        }
    }

private:
    int descriptor_ = -1;
};

// Reads the output of `child` into `output` until `enough(output)` or the end
// of the output, calling `serve()` whenever `watch` (if any) saw a request
// file; false when `deadline` came first.
template <class Enough, class Serve>
bool serveUntil(ChildProcess& child, const RequestWatch* watch, std::string& output,
                std::chrono::steady_clock::time_point deadline, Enough enough, Serve serve) {
    bool open = true;
    while (open && !enough(output)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd waits[2] = {{child.output(), POLLIN, 0}, {watch ? watch->descriptor() : -1, POLLIN, 0}};
        if (::poll(waits, watch ? 2 : 1, static_cast<int>(left)) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll");
        }
        if (watch && (waits[1].revents & POLLIN)) {
            watch->drain();
            serve();
        }
        if (waits[0].revents & (POLLIN | POLLHUP)) {
            char chunk[65536];
            const ssize_t got = ::read(child.output(), chunk, sizeof chunk);
            if (got > 0) {
                output.append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0) {
                open = false;
            }
        }
    }
    return true;
}

// Reads the whole output of `child` into `output`; false when `deadline` came first.
inline bool readToEnd(ChildProcess& child, std::string& output, std::chrono::steady_clock::time_point deadline) {
    return serveUntil(child, nullptr, output, deadline, [](const std::string&) { return false; }, [] {});
}

}  // namespace selvarin::testing
