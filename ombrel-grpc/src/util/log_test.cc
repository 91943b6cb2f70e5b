#include "util/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace util::log {
namespace {

TEST(LogFilter, DirectivesMatchTargetsByLongestPrefix) {
  using L = Level;
  struct Case {
    const char* filter;
    L level;
    const char* target;
    bool enabled;
  };
  const Case cases[] = {
      // Unset or empty: info for everyone.
      {"", L::Info, "ttrpc::connection", true},
      {"", L::Debug, "ttrpc::connection", false},
      {"  ", L::Info, "anything", true},
      // A bare level sets every target.
      {"debug", L::Debug, "ombrel_client::ops", true},
      {"DEBUG", L::Trace, "ombrel_client::ops", false},
      {"warn", L::Info, "x", false},
      {"off", L::Error, "x", false},
      // A named directive and the default beside it.
      {"info,ombrel_client=debug", L::Debug, "ombrel_client::ops::genop", true},
      {"info,ombrel_client=debug", L::Debug, "ttrpc::connection", false},
      {"info,ombrel_client=debug", L::Info, "ttrpc::connection", true},
      // Without a bare level, unmatched targets keep errors only.
      {"ombrel_client=trace", L::Error, "ttrpc::connection", true},
      {"ombrel_client=trace", L::Warn, "ttrpc::connection", false},
      // The longest matching name wins, whatever the order of the directives.
      {"ombrel_client::ops=error,ombrel_client=trace", L::Debug, "ombrel_client::ops::tf", false},
      {"ombrel_client=trace,ombrel_client::ops=error", L::Debug, "ombrel_client::ops::tf", false},
      {"ombrel_client=trace,ombrel_client::ops=error", L::Debug, "ombrel_client::session", true},
      // Prefix match is on the text: "ttrpc" also covers "ttrpc_extra".
      {"error,ttrpc=debug", L::Debug, "ttrpc_extra", true},
      // A bare target means all its levels.
      {"ttrpc", L::Trace, "ttrpc::connection", true},
      // A later directive for the same name wins.
      {"ttrpc=debug,ttrpc=error", L::Warn, "ttrpc::connection", false},
      // Directives that do not parse are ignored.
      {"ttrpc=loud,info", L::Debug, "ttrpc::connection", false},
      {"=debug,info", L::Info, "x", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Filter::parse(c.filter).enabled(c.level, c.target), c.enabled)
        << "filter \"" << c.filter << "\" level " << level_name(c.level) << " target " << c.target;
  }
}

TEST(LogFilter, MaxLevelIsTheMostVerboseDirective) {
  EXPECT_EQ(Filter::parse("").max_level(), Level::Info);
  EXPECT_EQ(Filter::parse("warn,a=debug").max_level(), Level::Debug);
  EXPECT_EQ(Filter::parse("a=error").max_level(), Level::Error);
}

TEST(LogStyle, ParsesTheThreeWordsAndFallsBackToAuto) {
  EXPECT_EQ(parse_style("always"), Style::Always);
  EXPECT_EQ(parse_style("never"), Style::Never);
  EXPECT_EQ(parse_style("auto"), Style::Auto);
  EXPECT_EQ(parse_style("sometimes"), Style::Auto);
}

TEST(LogLine, IsOneWholeLineWithLevelTargetAndMessage) {
  std::string plain = format_line(Level::Warn, "ttrpc::connection", "a b", false);
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain.front(), '[');
  EXPECT_EQ(plain.back(), '\n');
  EXPECT_EQ(plain.find('\n'), plain.size() - 1);
  EXPECT_NE(plain.find(" WARN ttrpc::connection] a b\n"), std::string::npos) << plain;
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);

  std::string coloured = format_line(Level::Error, "t", "m", true);
  EXPECT_NE(coloured.find("\x1b[31mERROR\x1b[0m t] m\n"), std::string::npos) << coloured;
}

TEST(LogSink, SeesEveryLevelAndStopsWhenCleared) {
  std::vector<std::string> seen;
  set_test_sink([&](Level level, std::string_view target, std::string_view message) {
    seen.push_back(std::string(level_name(level)) + " " + std::string(target) + " " +
                   std::string(message));
  });
  EXPECT_TRUE(enabled(Level::Trace, "x"));
  trace("x", "one");
  error("y", "two");
  set_test_sink(nullptr);
  info("x", "three");
  EXPECT_EQ(seen, (std::vector<std::string>{"TRACE x one", "ERROR y two"}));
}

}  // namespace
}  // namespace util::log
