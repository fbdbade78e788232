// Runs a shell command and reports the largest resident set that it or any
// process it waited for reached, as the kernel counts it (wait4).
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace kv::test {

struct TMeasuredRun {
  int Status = -1;         // as waitpid reports it
  int64_t PeakBytes = 0;   // the peak resident set
};

inline TMeasuredRun RunMeasured(const std::string& Command) {
  TMeasuredRun run;
  const pid_t pid = ::fork();
  if (pid < 0) return run;
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", Command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  rusage use{};
  int status = 0;
  while (::wait4(pid, &status, 0, &use) < 0)
    if (errno != EINTR) return run;
  run.Status = status;
  run.PeakBytes = int64_t(use.ru_maxrss) * 1024;
  return run;
}

}  // namespace kv::test
