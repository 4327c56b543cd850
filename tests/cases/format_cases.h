// Rows for the formatter: a format, its arguments and the text it gives.
// Any target answers them; the drivers live in format_test.cpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "targets/runtime_target.h"

namespace test {

// An argument word; a text that the driver places in the data segment and
// passes by its pointer; or the pointer to the driver's output buffer.
struct FormatArg {
  enum class Kind { value, text, buffer } kind = Kind::value;
  word value = 0;
  Bytes text;
};
inline FormatArg w(word v) { return {FormatArg::Kind::value, v, {}}; }
inline FormatArg text(std::string_view t) { return {FormatArg::Kind::text, 0, bytes(t)}; }
inline FormatArg buffer() { return {FormatArg::Kind::buffer, 0, {}}; }

struct FormatCase {
  std::string label;
  Bytes format;
  std::vector<FormatArg> args;
  Bytes expected;
};

// Output that fits con_buffer: str_printf and con_printf agree on it.
const std::vector<FormatCase>& format_cases();

// Output longer than con_buffer holds: con_printf keeps its first 129
// characters and nothing beyond the buffer changes.
struct OverflowCase {
  std::string label;
  Bytes format;
  std::vector<FormatArg> args;
  Bytes kept;  // the 129 characters con_printf keeps
};
const std::vector<OverflowCase>& overflow_cases();

// The formatter's inner routines, called one by one with the output
// position at the driver's buffer: what each stores there (and nothing
// after it), where it leaves the output position, and its result.
struct RoutineCase {
  std::string label;
  Routine routine;
  std::vector<FormatArg> args;
  Bytes stored;
  std::optional<word> result_past_buffer;  // a position result, as an offset from the buffer
  std::optional<word> out_advance;         // how far the output position moved
};
const std::vector<RoutineCase>& routine_cases();

}  // namespace test
