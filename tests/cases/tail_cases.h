// Rows for the command-tail splitter: a prefix tail area and the words that
// start-up stores from it. Any target answers them; the driver lives in
// startup_test.cpp.
#pragma once

#include <string>
#include <vector>

#include "support/bytes.h"

namespace test {

struct TailCase {
  std::string label;
  byte length;        // the length byte at 80h
  Bytes text;         // the bytes from 81h on
  std::vector<Bytes> words;  // the words stored, in order
};

const std::vector<TailCase>& tail_cases();

}  // namespace test
