#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace wld_test {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

bool RunningAsRoot() { return geteuid() == 0; }
uid_t UnprivilegedUid() { return RunningAsRoot() ? kNobody : geteuid(); }
gid_t UnprivilegedGid() { return RunningAsRoot() ? kNogroup : getegid(); }

Child StartChild(const ChildOptions& options, const std::function<int(std::string& out)>& body) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(pipe_fds[0]);
    if (options.unprivileged && RunningAsRoot()) {
      if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0) _exit(kChildCannotDrop);
      // Changing credentials makes the process undumpable, and the leak
      // checker attaches to it with ptrace.
      prctl(PR_SET_DUMPABLE, 1);
    }
    signal(SIGXFSZ, options.ignore_file_size_signal ? SIG_IGN : SIG_DFL);
    if (options.file_size_limit) {
      const rlimit limit = {*options.file_size_limit, *options.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(kChildCannotDrop);
    }
    if (options.time_limit_seconds != 0) alarm(options.time_limit_seconds);
    std::string out;
    int code = body(out);
    alarm(0);
#if defined(__SANITIZE_ADDRESS__)
    if (__lsan_do_recoverable_leak_check() != 0) code = kChildLeaked;
#endif
    WriteAll(pipe_fds[1], out);
    close(pipe_fds[1]);
    _exit(code);
  }
  close(pipe_fds[1]);
  return {pid, pipe_fds[0]};
}

ChildRun FinishChild(Child& child) {
  ChildRun run;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(child.out_fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    run.out.append(buffer, static_cast<size_t>(got));
  }
  close(child.out_fd);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  child = {};
  return run;
}

ChildRun RunInChild(const ChildOptions& options, const std::function<int(std::string& out)>& body) {
  Child child = StartChild(options, body);
  return FinishChild(child);
}

}  // namespace wld_test
