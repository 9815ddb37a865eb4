// Measures the CPU time (user + system) of commands, run in turns so that
// every round times each command once under the same load.
//
//   cpu_time [--runs N] [--out FILE] -- CMD ARGS... [-- CMD ARGS...]...
//
// Standard output of every run goes to FILE (default /dev/null), standard
// input comes from /dev/null. One warm-up round is not counted; the order of
// the commands is reversed every other round. Prints, per command, one line:
//   median-cpu-us median-user-us median-sys-us max-rss-kb failed-runs ratio
// where ratio is the median, over the rounds, of the command's CPU time
// over the first command's in the same round (1 for the first command).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

struct Sample {
  int64_t User = 0;    // microseconds
  int64_t System = 0;  // microseconds
  int64_t MaxRss = 0;  // kilobytes
  bool Failed = false;
};

int64_t Microseconds(const timeval& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_usec;
}

Sample RunOnce(char** command, const char* out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out,
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Sample sample;
  pid_t pid = 0;
  if (posix_spawnp(&pid, command[0], &actions, nullptr, command, environ) !=
      0) {
    std::perror(command[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) {
    std::perror("wait4");
    std::exit(1);
  }
  sample.User = Microseconds(usage.ru_utime);
  sample.System = Microseconds(usage.ru_stime);
  sample.MaxRss = usage.ru_maxrss;
  sample.Failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  return sample;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 11;
  const char* out = "/dev/null";
  std::vector<char**> commands;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (word == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (word == "--") {
      argv[i] = nullptr;  // ends the previous command's arguments
      if (i + 1 < argc) commands.push_back(argv + i + 1);
    } else if (commands.empty()) {
      break;
    }
  }
  if (commands.empty() || runs < 1) {
    std::fputs("usage: cpu_time [--runs N] [--out FILE] -- CMD... [-- CMD...]\n",
               stderr);
    return 2;
  }
  const size_t n = commands.size();
  std::vector<std::vector<Sample>> samples(n);
  for (char** command : commands) RunOnce(command, out);  // warm-up
  for (int round = 0; round < runs; ++round) {
    for (size_t k = 0; k < n; ++k) {
      const size_t c = round % 2 == 0 ? k : n - 1 - k;
      samples[c].push_back(RunOnce(commands[c], out));
    }
  }
  for (size_t c = 0; c < n; ++c) {
    std::vector<int64_t> cpu, user, system;
    std::vector<double> ratios;
    int64_t maxRss = 0;
    int failed = 0;
    for (size_t r = 0; r < samples[c].size(); ++r) {
      const Sample& s = samples[c][r];
      const Sample& first = samples[0][r];
      cpu.push_back(s.User + s.System);
      const int64_t firstCpu = first.User + first.System;
      ratios.push_back(static_cast<double>(s.User + s.System) /
                       static_cast<double>(firstCpu > 0 ? firstCpu : 1));
      user.push_back(s.User);
      system.push_back(s.System);
      maxRss = std::max(maxRss, s.MaxRss);
      failed += s.Failed ? 1 : 0;
    }
    std::printf("%lld %lld %lld %lld %d %.4f\n",
                static_cast<long long>(Median(cpu)),
                static_cast<long long>(Median(user)),
                static_cast<long long>(Median(system)),
                static_cast<long long>(maxRss), failed, Median(ratios));
  }
  return 0;
}
