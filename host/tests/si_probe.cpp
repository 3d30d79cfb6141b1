// Test program: only the single-instance part of the desktop program.
//
//   korvane-si-probe <socket path> [args...]
//
// Prints its role ("handed-over", "primary" or "secondary"). The primary then
// prints "activated <cwd>|<arg>,<arg>..." for each handover it accepts, and
// exits 0 (removing the socket) on SIGTERM.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/single_instance.h"
#include "host/startup.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  std::vector<std::string> args(argv + 2, argv + argc);
  auto lock =
      host::SingleInstance::Acquire(argv[1], host::EncodeHandover(host::WorkingDir(), args));
  switch (lock->role()) {
    case host::SingleInstance::Role::kHandedOver:
      std::puts("handed-over");
      return 0;
    case host::SingleInstance::Role::kSecondary:
      std::puts("secondary");
      return 0;
    case host::SingleInstance::Role::kPrimary:
      std::puts("primary");
      break;
  }
  std::fflush(stdout);
  lock->Listen([](host::Handover h) {
    std::string line = "activated " + h.cwd + "|";
    for (size_t i = 0; i < h.args.size(); ++i) line += (i ? "," : "") + h.args[i];
    std::puts(line.c_str());
    std::fflush(stdout);
  });
  int sig = 0;
  sigwait(&set, &sig);
  lock->Release();
  return 0;
}
