// The services' own work, counted in rounds as the CPU counts its own, so
// that a run's budget bounds the time the services take too. One round is
// a byte a console or file service moves, a folder entry a search looks at,
// or a block a walk of the memory chain visits.
#pragma once

#include <cstdint>
#include <limits>

namespace pc {

class Work {
 public:
  static constexpr std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();

  // Before a service: the rounds it may spend, counting from none.
  void allow(std::uint64_t rounds) {
    allowance_ = rounds;
    spent_ = 0;
  }
  void charge(std::uint64_t rounds) { spent_ += rounds; }
  // A service that finds its allowance spent stops where it is: the run
  // then ends as its budget says.
  bool exhausted() const { return spent_ >= allowance_; }
  std::uint64_t spent() const { return spent_; }

 private:
  std::uint64_t allowance_ = unlimited;
  std::uint64_t spent_ = 0;
};

}  // namespace pc
