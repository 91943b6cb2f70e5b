// The ombrel-agent executable: it serves until SIGINT or SIGTERM and then exits cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "protocols/asynchronous/agent_ttrpc.h"

extern char** environ;

namespace {

struct Agent {
  pid_t pid = -1;
  FILE* out = nullptr;  // the agent's standard output
};

Agent spawn_agent(std::vector<std::string> args) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  args.insert(args.begin(), OMBREL_AGENT_EXECUTABLE);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Agent agent;
  if (posix_spawn(&agent.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    agent.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  agent.out = ::fdopen(pipe_fds[0], "r");
  return agent;
}

int wait_exit(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(AgentExecutableTest, ServesUntilSignalledAndExitsCleanly) {
  for (int sig : {SIGTERM, SIGINT}) {
    Agent agent = spawn_agent({"--listen", "tcp://127.0.0.1:0"});
    ASSERT_GT(agent.pid, 0);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, agent.out), nullptr);
    std::string text(line);
    const std::string prefix = "listening on ";
    ASSERT_TRUE(text.starts_with(prefix + "tcp://127.0.0.1:")) << text;
    const std::string address = text.substr(prefix.size(), text.size() - prefix.size() - 1);

    auto conn = ttrpc::TtrpcClient::connect(address);
    ASSERT_TRUE(conn) << conn.error().debug_text();
    protocols::asynchronous::agent_ttrpc::OmbrelAgentClient client(std::move(conn).value());
    auto session = client.create_session({}, {}).run();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->session_id, 1u);

    ASSERT_EQ(::kill(agent.pid, sig), 0);
    EXPECT_EQ(wait_exit(agent.pid), 0) << "signal " << sig;
    std::fclose(agent.out);
  }
}

TEST(AgentExecutableTest, BadArgumentsAndAddressesFail) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  const Case cases[] = {
      {{}, 2},
      {{"--listen"}, 2},
      {{"--port", "1"}, 2},
      {{"--listen", "vsock://2:1"}, 1},
      {{"--listen=tcp://1.2.3:4"}, 1},
  };
  for (const auto& c : cases) {
    Agent agent = spawn_agent(c.args);
    ASSERT_GT(agent.pid, 0);
    EXPECT_EQ(wait_exit(agent.pid), c.code) << (c.args.empty() ? "" : c.args[0]);
    std::fclose(agent.out);
  }
}

}  // namespace
