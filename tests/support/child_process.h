// Runs a piece of a test in a forked child process, for what must not
// happen to the test process itself: a small file size limit, or dropped
// privileges (tests run as root in CI, and root passes every permission
// bit, so "a folder that may not be written" needs a child that is not
// root); and for programs of their own that run side by side or are
// killed part-way.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace wld_test {

struct ChildOptions {
  std::optional<uint64_t> file_size_limit;  // RLIMIT_FSIZE, in bytes
  // SIGXFSZ ignored by the child from the start. Off by default: the code
  // under test must cope with the signal's default, which ends the process.
  bool ignore_file_size_signal = false;
  bool unprivileged = false;                // runs as UnprivilegedUser() (when root: nobody)
  // Ends the child with SIGALRM after this many seconds, so that a call
  // that hangs fails its test at once instead of at the test's timeout.
  unsigned time_limit_seconds = 0;
};

// Exit codes of the child that are the helper's own.
inline constexpr int kChildCannotDrop = 77;  // could not drop privileges: skip the test
inline constexpr int kChildLeaked = 78;      // the leak checker found leaks in the child

struct ChildRun {
  int exit_code = -1;  // the body's result, or -1 when ended by a signal
  int signal = 0;      // the signal that ended it
  std::string out;     // what the body put in its out argument
};

// Forks, applies options, runs body in the child and gives back its result
// and its out text; the child ends with _exit, after a leak check when built
// with the sanitizers.
ChildRun RunInChild(const ChildOptions& options, const std::function<int(std::string& out)>& body);

// The same in two halves, for children that run side by side or that the
// test ends itself (kill(child.pid, ...)): StartChild forks and returns at
// once; FinishChild waits for the child's end and gives its result.
struct Child {
  pid_t pid = -1;
  int out_fd = -1;  // the read end of the child's out text
};
Child StartChild(const ChildOptions& options, const std::function<int(std::string& out)>& body);
ChildRun FinishChild(Child& child);

// The user and group an unprivileged child runs as: this process's own
// when it is not root, otherwise nobody and nogroup (65534).
uid_t UnprivilegedUid();
gid_t UnprivilegedGid();
bool RunningAsRoot();

}  // namespace wld_test
