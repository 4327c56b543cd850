// Rows for the service wrappers: a machine to start from (files in drive
// C:, keys typed), calls in order, and what each gives and leaves. Any
// target answers them; the driver lives in wrapper_test.cpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "targets/runtime_target.h"

namespace test {

// A host file or folder below the root of drive C:.
struct HostEntry {
  std::string path;             // relative, "/" between components
  std::optional<Bytes> content;  // nullopt for a folder
  bool read_only = false;
  bool operator==(const HostEntry&) const = default;
};
inline HostEntry file(std::string path, std::string_view content) { return {std::move(path), bytes(content), false}; }
inline HostEntry folder(std::string path) { return {std::move(path), std::nullopt, false}; }
inline HostEntry read_only_file(std::string path, std::string_view content) {
  return {std::move(path), bytes(content), true};
}

// An argument: a word; a NUL-terminated text placed by the driver; the
// row's buffer; the big buffer; the result of an earlier call.
struct CallArg {
  enum class Kind { value, text, buffer, big_buffer, result_of } kind = Kind::value;
  word value = 0;  // the value, or the index of the earlier call
  Bytes text;
};
inline CallArg v(word value) { return {CallArg::Kind::value, value, {}}; }
inline CallArg name(std::string_view t) { return {CallArg::Kind::text, 0, bytes(t)}; }
inline CallArg buf() { return {CallArg::Kind::buffer, 0, {}}; }
inline CallArg big_buf() { return {CallArg::Kind::big_buffer, 0, {}}; }
inline CallArg result_of(word call) { return {CallArg::Kind::result_of, call, {}}; }

// What a call must give: a word, or any handle beyond the standard five.
struct Expect {
  enum class Kind { value, new_handle, any } kind = Kind::value;
  word value = 0;
};
inline Expect gives(word value) { return {Expect::Kind::value, value}; }
inline Expect dos_error(word code) { return {Expect::Kind::value, static_cast<word>(-code)}; }
inline Expect a_handle() { return {Expect::Kind::new_handle, 0}; }
inline Expect anything() { return {Expect::Kind::any, 0}; }

struct WrapperCall {
  Routine routine;
  std::vector<CallArg> args;
  Expect result;
  std::optional<Bytes> buffer_after;  // the row's buffer after the call
};

struct WrapperCase {
  std::string label;
  std::vector<HostEntry> before;
  std::vector<word> keys;
  Bytes buffer;  // the row's buffer before the first call
  std::vector<WrapperCall> calls;
  std::optional<std::vector<HostEntry>> after;  // nullopt: as before
  Bytes console;
  bool ends_by_ctrl_c = false;
};

// The big buffer's size and its bytes: i * 7 mod 251 at byte i.
constexpr std::size_t big_buffer_size = 40000;
Bytes big_buffer_pattern(std::size_t n);

const std::vector<WrapperCase>& wrapper_cases();

}  // namespace test
