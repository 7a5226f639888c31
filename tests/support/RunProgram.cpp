/*
 * Forks and executes the program with its output on two pipes, writes any input first, then polls
 * both pipes until each has ended or the deadline passes, and finally reaps the child. Reading the
 * two streams together keeps the child from blocking on one full pipe while the other is being
 * read.
 */
#include "tests/support/RunProgram.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

TProgramResult RunProgram(const std::string& AProgram, const std::vector<std::string>& AArguments, int ATimeoutSeconds,
                          const std::optional<std::string>& AInput) {
  TProgramResult result;
  int out[2];
  int err[2];
  int in[2] = {-1, -1};
  if (::pipe(out) != 0 || ::pipe(err) != 0 || (AInput && ::pipe(in) != 0)) return result;
  // Built before the fork, so the child allocates nothing. The pointers borrow from the caller's
  // strings, which outlive the call.
  std::vector<char*> argv{const_cast<char*>(AProgram.c_str())};
  for (const std::string& argument : AArguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (AInput) {
      ::dup2(in[0], 0);
      ::close(in[1]);
    }
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  if (AInput) {
    // A short text fits the pipe; a program that stops reading early must not stop the test.
    ::close(in[0]);
    const ::sighandler_t previous = ::signal(SIGPIPE, SIG_IGN);
    for (std::size_t written = 0; written < AInput->size();) {
      const ssize_t n = ::write(in[1], AInput->data() + written, AInput->size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ::signal(SIGPIPE, previous);
    ::close(in[1]);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ATimeoutSeconds);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.Out, &result.Err};
  // Pipes not yet at their end. The end can show only because the parent closed its own copies of
  // the write ends.
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    // The 100 ms limit brings the loop back to check the deadline when the program is silent.
    if (::poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so the other pipe can go on alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  if (open > 0) ::kill(pid, SIGKILL);
  for (pollfd& entry : fds) {
    if (entry.fd >= 0) ::close(entry.fd);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program killed by a signal keeps the status -1; one that could not be executed gives 127.
  if (WIFEXITED(status)) result.ExitStatus = WEXITSTATUS(status);
  return result;
}
