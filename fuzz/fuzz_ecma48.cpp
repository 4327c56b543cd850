// The ECMA-48 decoder on any stream: its items cover the stream in order,
// none empty, and both listings render them.
#include <algorithm>
#include <cstdint>

#include "ecma48/decoder.h"
#include "ecma48/listing.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<ecma48::Item> items = ecma48::decode(std::span<const std::uint8_t>(data, size));
  std::size_t covered = 0;
  for (const auto& item : items) {
    FUZZ_CHECK(item.offset == covered, "an item at %zu where %zu was due", item.offset, covered);
    FUZZ_CHECK(!item.bytes.empty(), "an empty item at %zu", item.offset);
    FUZZ_CHECK(std::equal(item.bytes.begin(), item.bytes.end(), data + covered), "item bytes at %zu", covered);
    FUZZ_CHECK(!item.written.empty(), "no written form at %zu", item.offset);
    covered += item.bytes.size();
  }
  FUZZ_CHECK(covered == size, "items cover %zu of %zu bytes", covered, size);
  std::string plain = ecma48::plain_listing(items), json = ecma48::json_listing(items);
  FUZZ_CHECK(static_cast<std::size_t>(std::count(json.begin(), json.end(), '\n')) == items.size(), "JSON lines");
  return 0;
}
