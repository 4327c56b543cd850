// The PC's screen on a real terminal: dosrun in a tmux session of 80 by 30,
// and what tmux then shows. The program clears the screen and draws at row
// 10 through DOS, at row 11 through the BIOS and at row 12 in video
// memory; each shows where it was drawn, in its colours, and the last
// screen stays in view after the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace test {
namespace {

std::string fixture(const std::string& name) { return std::string(DOS_FIXTURE_DIR) + "/" + name; }

// Runs a shell command, giving its standard output.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(TerminalDisplay, ShowsTheScreenWhereTheProgramDrewIt) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is missing (scripts/setup.sh installs it)";
  std::string tmux = "tmux -f /dev/null -L dosrun-test-" + std::to_string(getpid());
  std::string run = std::string(DOSRUN_PATH) + " " + fixture("SCREEN.COM") + "; echo \"ended $?\"; sleep 30";
  ASSERT_EQ(std::system((tmux + " new-session -d -x 80 -y 30 -s screen '" + run + "'").c_str()), 0);
  std::string shown;
  for (int i = 0; i < 400 && shown.find("ended") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shown = output_of(tmux + " capture-pane -p -t screen");
  }
  std::string coloured = output_of(tmux + " capture-pane -p -e -t screen");
  std::system((tmux + " kill-server 2>/dev/null").c_str());

  std::vector<std::string> rows = lines(shown);
  ASSERT_GE(rows.size(), 27u) << shown;
  EXPECT_EQ(rows[10].substr(0, 9), "     HERE") << shown;
  EXPECT_EQ(rows[11].substr(0, 4), "BIOS") << shown;
  EXPECT_EQ(rows[12].substr(0, 3), "MEM") << shown;
  EXPECT_EQ(rows[0].find_first_not_of(' '), std::string::npos) << "the screen was cleared";
  EXPECT_NE(shown.find("ended 0"), std::string::npos) << "the run ended below the screen";
  // Yellow on blue: tmux writes the colours it holds as SGR again.
  std::vector<std::string> coloured_rows = lines(coloured);
  ASSERT_GE(coloured_rows.size(), 12u);
  EXPECT_NE(coloured_rows[11].find("44m"), std::string::npos) << coloured_rows[11];
}

}  // namespace
}  // namespace test
