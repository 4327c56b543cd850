// The JSON listing's strings: any bytes in a text come out as valid JSON,
// each byte the character of its code point, and a stream's listing keeps
// the bytes it has always had.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ecma48/decoder.h"
#include "ecma48/listing.h"
#include "support/bytes.h"

namespace test {
namespace {

// The text a JSON string gives back, each code point below 100h one byte.
std::string latin1(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xC0 && i + 1 < utf8.size()) {
      out += static_cast<char>((c & 0x1F) << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Each row's text is the written form of a text item; its line must hold it
// escaped exactly so, and read back as the same bytes.
TEST(JsonListing, TextsThatNeedEscaping) {
  struct Row {
    std::string name;
    std::string text;
    std::string written;  // the "written" member as the line holds it
  };
  const std::vector<Row> rows = {
      {"plain", "ok", R"("ok")"},
      {"quotes and backslash", "\"a\\b\"", R"("\"a\\b\"")"},
      {"control bytes", std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"control bytes with short escapes", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"DEL", "\x7f", R"("\u007f")"},
      {"bytes 80h-FFh", "\x80\x9b\xa0\xe9\xff", R"("\u0080\u009b\u00a0\u00e9\u00ff")"},
      {"all at once", "\"\\\x1b\xff", R"("\"\\\u001b\u00ff")"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ecma48::Item item;
    item.offset = 7;
    item.bytes = {0x41};
    item.written = row.text;
    item.meaning = "text";
    std::string line = ecma48::json_listing({item});
    EXPECT_EQ(line, R"({"offset":7,"length":1,"bytes":"41","kind":"text","written":)" + row.written +
                        R"(,"name":"","meaning":"text","private":false})" + "\n");
    nlohmann::json parsed = nlohmann::json::parse(line);
    EXPECT_EQ(latin1(parsed["written"].get<std::string>()), row.text);
  }
}

// A stream with quotes, a backslash, control bytes and bytes 80h-FFh lists
// as it did when the lines were made by hand.
TEST(JsonListing, StreamListingKeepsItsBytes) {
  Bytes stream = bytes("say \"hi\" \\ \x01\x7f\xa0\xe9\xff\x1b[1;\"m\x1bP\x09\"\\q\x1b\\\x9b\x80");
  EXPECT_EQ(ecma48::json_listing(ecma48::decode(stream)),
            R"JSON({"offset":0,"length":11,"bytes":"73 61 79 20 22 68 69 22 20 5C 20","kind":"text","written":"\"say \"hi\" \\ \"","name":"","meaning":"text","private":false}
{"offset":11,"length":1,"bytes":"01","kind":"control","written":"SOH","name":"SOH","meaning":"Start of Heading","private":false,"repeat":1}
{"offset":12,"length":1,"bytes":"7F","kind":"control","written":"DEL","name":"DEL","meaning":"Delete","private":false,"repeat":1}
{"offset":13,"length":3,"bytes":"A0 E9 FF","kind":"text","written":"\"<A0><E9><FF>\"","name":"","meaning":"text","private":false}
{"offset":16,"length":6,"bytes":"1B 5B 31 3B 22 6D","kind":"control_sequence","written":"CSI (ESC [) \"1;\"m\"","name":"","meaning":"control sequence the standard leaves unassigned","private":false,"parameters":[1,null]}
{"offset":22,"length":8,"bytes":"1B 50 09 22 5C 71 1B 5C","kind":"control_string","written":"DCS \"<09>\"\\q\" ST","name":"DCS","meaning":"Device Control String, ended by ST","private":false}
{"offset":30,"length":1,"bytes":"9B","kind":"malformed","written":"CSI","name":"","meaning":"control sequence broken by the byte 80h","private":false}
{"offset":31,"length":1,"bytes":"80","kind":"control","written":"80h","name":"","meaning":"a C1 code the standard leaves unassigned","private":false,"repeat":1}
)JSON");
}

}  // namespace
}  // namespace test
