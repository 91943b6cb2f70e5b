// ombrel-agent --listen ADDRESS: serves the reference agent until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "testing_agent/local_agent.h"
#include "util/log.h"

namespace {

constexpr const char* kUsage =
    "usage: ombrel-agent --listen ADDRESS\n"
    "  ADDRESS: unix://PATH, unix://@NAME or tcp://A.B.C.D:PORT (port 0: any free port)\n";

}  // namespace

int main(int argc, char** argv) {
  std::string address;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--listen" && i + 1 < argc) {
      address = argv[++i];
    } else if (arg.starts_with("--listen=")) {
      address = arg.substr(9);
    } else {
      std::fputs(kUsage, stderr);
      return arg == "--help" || arg == "-h" ? 0 : 2;
    }
  }
  if (address.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  util::log::install();

  // Every thread starts with the signals blocked; this one takes them with sigwait.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto agent = testing_agent::LocalAgent::start(address);
  if (!agent) {
    std::fprintf(stderr, "ombrel-agent: %s\n", agent.error().c_str());
    return 1;
  }
  // The bound address on a line of its own, for whoever started us with port 0.
  std::printf("listening on %s\n", (*agent)->address().c_str());
  std::fflush(stdout);

  int sig = 0;
  sigwait(&stop_signals, &sig);
  util::log::info("ombrel_agent", std::string("stopping on ") + strsignal(sig));
  (*agent)->stop();
  return 0;
}
