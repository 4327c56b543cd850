// A bound on a test's time that fails the test rather than timing it: the
// work runs in a child process, which is killed when it has not ended
// within the deadline.
#pragma once

#include <chrono>
#include <functional>

namespace test {

// The work's result (0-255), or -1 after a failure when it did not end in
// time or did not exit.
int within(std::chrono::seconds deadline, const std::function<int()>& work);

}  // namespace test
