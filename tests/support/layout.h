// Where the drivers place fixtures in a program's data segment: above the
// program's areas and well below the stack.
#pragma once

#include "support/bytes.h"

namespace test {

constexpr near_ptr fixture_format = 0x0400;
constexpr near_ptr fixture_texts = 0x0500;  // one text each 0x100 bytes
constexpr near_ptr fixture_text_stride = 0x100;
constexpr near_ptr fixture_buffer = 0x0A00;  // room for 0x800 bytes
constexpr near_ptr fixture_big_buffer = 0x2000;  // above the stack top, room for 0xD000 bytes
constexpr byte canary = 0xA5;

// Checks that `expected` lies at `at`, followed by a NUL and then by the
// canary that was there before the call.
void expect_text(const class RuntimeTarget& target, near_ptr at, const Bytes& expected, const std::string& context);

}  // namespace test
