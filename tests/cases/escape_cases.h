// Attempts to reach files outside drive C:'s root. Every one is refused
// with a DOS error, and nothing inside or outside the root is created,
// changed or read. Any target answers them; the driver lives in
// escape_test.cpp.
//
// The folder they run in:
//   outside/SECRET.TXT           "secret", never to be reached
//   c/                           the root of drive C:
//   c/IN.TXT                     "inside"
//   c/SUB/                       a folder
//   c/up -> ../outside           a folder link that leads out
//   c/abs -> <absolute outside>  the same, absolute
//   c/secret.txt -> ../outside/SECRET.TXT
//   c/loop -> loop
#pragma once

#include <string>
#include <vector>

#include "support/bytes.h"
#include "targets/runtime_target.h"

namespace test {

struct EscapeCase {
  std::string label;
  Routine routine;  // file_open, file_create or file_delete
  std::string name;
  word mode = 0;    // file_open's access mode
  word error = 0;   // the DOS error code it must give, negated by the wrapper
};

const std::vector<EscapeCase>& escape_cases();

}  // namespace test
