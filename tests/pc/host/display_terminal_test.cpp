// The PC's screen on a real terminal: dosrun in a tmux session of 80 by 30,
// and what tmux then shows. The program clears the screen and draws at row
// 10 through DOS, at row 11 through the BIOS and at row 12 in video
// memory; each shows where it was drawn, in its colours, and the last
// screen stays in view after the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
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

// A terminal of 80 by 24 shows the 24 rows around the cursor (the prompt
// on its last row once the screen has scrolled), and says so on standard
// error; é and ½ typed are the PC's characters; resized to 100 by 30, it is
// drawn afresh, all 25 rows.
TEST(TerminalDisplay, SmallAndResizedTerminalsKeepTheCursorInView) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is missing (scripts/setup.sh installs it)";
  std::string tmux = "tmux -f /dev/null -L dosrun-test-small-" + std::to_string(getpid());
  std::string errors = "/tmp/dosrun-test-small-" + std::to_string(getpid()) + ".txt";
  std::string run = std::string(DOSRUN_PATH) + " COMMAND.COM 2>" + errors + "; echo \"ended $?\"; sleep 30";
  ASSERT_EQ(std::system((tmux + " new-session -d -x 80 -y 24 -s small 'cd /tmp && " + run + "'").c_str()), 0);
  auto rows_when = [&](const std::function<bool(const std::vector<std::string>&)>& ready) {
    std::vector<std::string> rows;
    for (int i = 0; i < 200; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      rows = lines(output_of(tmux + " capture-pane -p -t small"));
      if (ready(rows)) break;
    }
    return rows;
  };
  auto row_is = [](const std::vector<std::string>& rows, std::size_t i, const std::string& text) {
    return rows.size() > i && rows[i].substr(0, rows[i].find_last_not_of(' ') + 1) == text;
  };
  rows_when([&](const std::vector<std::string>& r) { return !r.empty() && r[1] == "C:\\>"; });
  for (int i = 1; i <= 30; ++i)
    std::system((tmux + " send-keys -t small 'echo line " + std::to_string(i) + "' Enter").c_str());
  std::vector<std::string> rows =
      rows_when([&](const std::vector<std::string>& r) { return row_is(r, 21, "line 30") && row_is(r, 23, "C:\\>"); });
  EXPECT_TRUE(row_is(rows, 23, "C:\\>")) << "the prompt on the terminal's last row";

  std::system((tmux + " send-keys -t small -l 'echo caf\xC3\xA9 \xC2\xBD'").c_str());
  std::system((tmux + " send-keys -t small Enter").c_str());
  rows = rows_when([&](const std::vector<std::string>& r) { return row_is(r, 21, "caf\xC3\xA9 \xC2\xBD"); });
  EXPECT_TRUE(row_is(rows, 21, "caf\xC3\xA9 \xC2\xBD")) << "typed in UTF-8, shown as code page 437's";

  std::system((tmux + " resize-window -t small -x 100 -y 30").c_str());
  rows = rows_when([&](const std::vector<std::string>& r) { return row_is(r, 24, "C:\\>"); });
  EXPECT_TRUE(row_is(rows, 24, "C:\\>")) << "all 25 rows, drawn afresh";
  EXPECT_TRUE(row_is(rows, 22, "caf\xC3\xA9 \xC2\xBD"));
  EXPECT_TRUE(row_is(rows, 25, "")) << "nothing left below the screen";

  std::system((tmux + " send-keys -t small exit Enter").c_str());
  rows = rows_when([&](const std::vector<std::string>& r) {
    return std::any_of(r.begin(), r.end(), [](const std::string& l) { return l.rfind("ended", 0) == 0; });
  });
  std::system((tmux + " kill-server 2>/dev/null").c_str());
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::string& l) { return l == "ended 0"; }));
  std::string said = output_of("cat " + errors);
  std::remove(errors.c_str());
  EXPECT_NE(said.find("80 by 24 is smaller than the PC's screen of 80 by 25"), std::string::npos) << said;
}

}  // namespace
}  // namespace test
