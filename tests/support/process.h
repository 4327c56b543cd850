// Runs a built program as a separate process, for process-level tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace test {

struct ProcessResult {
  int exit_status = -1;  // -1 when the process did not exit normally
  Bytes out;
  Bytes err;
};

// Runs program with args; extra_env entries are added to the environment
// (an empty value removes the variable).
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& extra_env = {}, const Bytes& input = {});

}  // namespace test
