// The ECMA-48 decoder: the set-up block and the colour sequence read back
// as their tables name them; cut-off and broken streams shown as such.
#include <gtest/gtest.h>

#include "ecma48/decoder.h"
#include "ecma48/listing.h"
#include "printer_setup/setup_block.h"
#include "support/bytes.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <fstream>

namespace test {
namespace {

using ecma48::ItemKind;

// Every function of the set-up block at its offset, named as its table row names it.
TEST(Ecma48, SetupBlockReadsAsItsTable) {
  struct Row {
    std::size_t offset;
    std::string written, name, meaning_part;
    bool is_private;
  };
  const std::vector<Row> rows = {
      {0, "ESC \"<\"", "", "private escape sequence", true},
      {2, "ESC \";\"", "", "private escape sequence", true},
      {4, "CSI \"2 I\"", "SSU", "2: the computer decipoint, 1/720 of 25.4 mm", false},
      {8, "CSI \"1 K\"", "SHS", "1: 12 characters per 25.4 mm", false},
      {12, "CSI \"1u\"", "", "private: final byte 75h, parameter 1", true},
      {15, "CSI \"0u\"", "", "private: final byte 75h, parameter 0", true},
      {18, "CSI \"90;45 G\"", "SPI", "line spacing 90, character spacing 45", false},
      {26, "CSI \"80d\"", "VPA", "line position 80", false},
      {30, "CSI \"3t\"", "", "private: final byte 74h, parameter 3", true},
      {33, "CSI \"132`\"", "HPA", "character position 132", false},
      {38, "CSI \"1t\"", "", "private: final byte 74h, parameter 1", true},
      {41, "CSI \"12`\"", "HPA", "character position 12", false},
      {45, "CSI \"0t\"", "", "private: final byte 74h, parameter 0", true},
      {48, "CSI \"d\"", "VPA", "line position 1 (the default)", false},
      {50, "CSI \"12`\"", "HPA", "character position 12", false},
      {54, "NUL x 256", "NUL", "Null", false},
  };
  std::vector<ecma48::Item> items = ecma48::decode(printer_setup::setup_block);
  ASSERT_EQ(items.size(), rows.size()) << ecma48::plain_listing(items);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    EXPECT_EQ(items[i].offset, rows[i].offset);
    EXPECT_EQ(items[i].written, rows[i].written);
    EXPECT_EQ(items[i].name, rows[i].name);
    EXPECT_NE(items[i].meaning.find(rows[i].meaning_part), std::string::npos) << items[i].meaning;
    EXPECT_EQ(items[i].is_private, rows[i].is_private);
  }
  EXPECT_EQ(items.back().repeat, 256u);
}

// The colour sequence in either form of CSI.
TEST(Ecma48, ColourSequenceIsGreenOnBlack) {
  for (const Bytes& stream : {bytes("\x1b[32;40m"), bytes("\x9b" "32;40m")}) {
    std::vector<ecma48::Item> items = ecma48::decode(stream);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, ItemKind::control_sequence);
    EXPECT_EQ(items[0].name, "SGR");
    EXPECT_EQ(items[0].meaning, "Select Graphic Rendition: 32: green display; 40: black background");
    std::vector<std::optional<unsigned>> parameters = {32u, 40u};
    EXPECT_EQ(items[0].parameters, parameters);
  }
}

// Each stream's items, by kind and written form: text, control runs, what
// the end of the stream cuts off and what breaks the syntax, after which
// the listing goes on.
TEST(Ecma48, StreamsOfEveryShape) {
  struct Row {
    std::string name;
    Bytes stream;
    std::vector<std::pair<ItemKind, std::string>> items;
  };
  const std::vector<Row> rows = {
      {"text and a line end", bytes("ab c\r\n"), {{ItemKind::text, "\"ab c\""}, {ItemKind::control, "CR"},
                                                  {ItemKind::control, "LF"}}},
      {"a run of one control", bytes("\a\a\a"), {{ItemKind::control, "BEL x 3"}}},
      {"CSI cut off", bytes("x\x9b" "12"), {{ItemKind::text, "\"x\""}, {ItemKind::truncated, "CSI \"12\""}}},
      {"CSI alone at the end", Bytes{0x9B}, {{ItemKind::truncated, "CSI"}}},
      {"ESC at the end", Bytes{'a', 0x1B}, {{ItemKind::text, "\"a\""}, {ItemKind::truncated, "ESC"}}},
      {"ESC [ cut off", bytes("\x1b[3"), {{ItemKind::truncated, "CSI (ESC [) \"3\""}}},
      {"CSI broken by a control", bytes("\x9b" "1\nA"),
       {{ItemKind::malformed, "CSI \"1\""}, {ItemKind::control, "LF"}, {ItemKind::text, "\"A\""}}},
      {"CSI broken by CSI", bytes("\x9b" "2\x9b" "3d"),
       {{ItemKind::malformed, "CSI \"2\""}, {ItemKind::control_sequence, "CSI \"3d\""}}},
      {"ESC broken by a control", Bytes{0x1B, 0x00, 'z'},
       {{ItemKind::malformed, "ESC"}, {ItemKind::control, "NUL"}, {ItemKind::text, "\"z\""}}},
      {"C1 in its 7-bit form", bytes("\x1b" "E"), {{ItemKind::escape_sequence, "ESC \"E\""}}},
      {"independent function", bytes("\x1b" "c"), {{ItemKind::escape_sequence, "ESC \"c\""}}},
      {"control string", bytes("\x1b]title\x1b\\x"), {{ItemKind::control_string, "OSC \"title\" ST"},
                                                         {ItemKind::text, "\"x\""}}},
      {"control string cut off", bytes("\x90" "abc"), {{ItemKind::truncated, "DCS ..."}}},
      {"private parameters", bytes("\x1b[?25h"), {{ItemKind::control_sequence, "CSI (ESC [) \"?25h\""}}},
      {"empty", Bytes{}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<ecma48::Item> items = ecma48::decode(r.stream);
    std::vector<std::pair<ItemKind, std::string>> got;
    std::size_t covered = 0;
    for (const auto& item : items) {
      got.emplace_back(item.kind, item.written);
      EXPECT_EQ(item.offset, covered) << "items cover the stream in order";
      covered += item.bytes.size();
    }
    EXPECT_EQ(covered, r.stream.size());
    EXPECT_EQ(got, r.items) << ecma48::plain_listing(items);
  }
}

TEST(Ecma48Command, PlainAndJsonListings) {
  TempDir dir;
  std::filesystem::path file = dir.path() / "colour.bin";
  std::ofstream(file, std::ios::binary) << "\x1b[32;40m" << "ok";
  ProcessResult plain = run_process(ECMA48_PATH, {file.string()});
  EXPECT_EQ(plain.exit_status, 0);
  std::string out(plain.out.begin(), plain.out.end());
  EXPECT_NE(out.find("SGR   Select Graphic Rendition: 32: green display; 40: black background"), std::string::npos) << out;
  EXPECT_NE(out.find("\"ok\""), std::string::npos) << out;

  ProcessResult json = run_process(ECMA48_PATH, {"--json"}, {}, bytes("\x9b" "2 I"));
  EXPECT_EQ(json.exit_status, 0);
  EXPECT_EQ(std::string(json.out.begin(), json.out.end()),
            "{\"offset\":0,\"length\":4,\"bytes\":\"9B 32 20 49\",\"kind\":\"control_sequence\","
            "\"written\":\"CSI \\\"2 I\\\"\",\"name\":\"SSU\",\"meaning\":\"Select Size Unit: unit 2: the computer "
            "decipoint, 1/720 of 25.4 mm\",\"private\":false,\"parameters\":[2]}\n");

  ProcessResult missing = run_process(ECMA48_PATH, {(dir.path() / "none").string()});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_NE(std::string(missing.err.begin(), missing.err.end()).find("ecma48: "), std::string::npos);
}

}  // namespace
}  // namespace test
