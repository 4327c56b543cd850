#include "dosrun/launch.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "pc/loader.h"
#include "pc/psp.h"

namespace dosrun {

namespace {

// Larger than any file the loader could place in conventional memory.
constexpr std::size_t largest_readable = 1 << 20;

Launch failure(int status, std::string error) { return {status, std::move(error), 0, 0}; }

}  // namespace

Launch launch(pc::Machine& m, const std::string& path, std::span<const std::string> args, const RunOptions& options) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    int e = errno;
    int status = e == ENOENT || e == ENOTDIR ? exit_status::not_found : exit_status::not_executable;
    return failure(status, path + ": " + std::strerror(e));
  }
  std::vector<pc::byte> file;
  char chunk[4096];
  while (file.size() <= largest_readable && in.read(chunk, sizeof chunk).gcount() > 0)
    file.insert(file.end(), chunk, chunk + in.gcount());
  if (in.bad()) return failure(exit_status::not_executable, path + ": cannot be read");
  if (file.size() > largest_readable)
    return failure(exit_status::not_executable, path + ": too large for conventional memory");

  pc::LoadResult loaded = pc::load_program(m, file, path, pc::command_tail(args));
  if (auto* f = std::get_if<pc::LoadFailure>(&loaded)) return failure(exit_status::not_executable, path + ": " + f->message);
  const auto& program = std::get<pc::LoadedProgram>(loaded);

  std::unique_ptr<Cpu> cpu = make_i8086_cpu(m.memory());
  Emulator emulator(m, *cpu, options);
  RunOutcome outcome = emulator.run(program.registers);
  Launch result{0, {}, outcome.instructions, outcome.rounds};
  if (outcome.kind == RunOutcome::Kind::ended) {
    result.status = pc::host_exit_status(m);
  } else {
    result.status = exit_status::failed;
    result.error = path + ": " + outcome.message;
  }
  return result;
}

}  // namespace dosrun
