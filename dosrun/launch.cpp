#include "dosrun/launch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "pc/bios/services.h"
#include "pc/command/text.h"
#include "pc/dos/command_com.h"
#include "pc/dos/loader.h"
#include "pc/dos/psp.h"
#include "pc/host/short_names.h"
#include "pc/host/terminal.h"

namespace dosrun {

namespace {

// Larger than any file the loader could place in conventional memory.
constexpr std::size_t largest_readable = 1 << 20;

Launch failure(int status, std::string error) { return {status, std::move(error), 0, 0}; }

// The program file's bytes, read with plain system calls: a whole run of a
// small program costs little more than starting a process, and the stream
// library's start-up would be a good part of that. Opened without waiting,
// so that a FIFO or a device named as the program is refused at once.
Launch read_program(const std::string& path, std::vector<pc::byte>& file) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    int e = errno;
    int status = e == ENOENT || e == ENOTDIR ? exit_status::not_found : exit_status::not_executable;
    return failure(status, path + ": " + std::strerror(e));
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return failure(exit_status::not_executable, path + ": not a regular file");
  }
  // Read straight into place, a byte more than the size asked for: a read
  // that then gives just the size has reached the end, and the read that
  // would say so is saved.
  const auto expected = static_cast<std::size_t>(std::min<off_t>(st.st_size, largest_readable));
  file.resize(expected + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == file.size()) file.resize(std::min(file.size() * 2, largest_readable + 1));
    ssize_t n = read(fd, file.data() + got, file.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return failure(exit_status::not_executable, path + ": cannot be read");
    }
    got += static_cast<std::size_t>(n);
    if (n == 0 || got > largest_readable || (got == expected && got < file.size())) break;
  }
  close(fd);
  file.resize(got);
  if (file.size() > largest_readable)
    return failure(exit_status::not_executable, path + ": too large for conventional memory");
  return {};
}

std::string file_name_of(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

bool is_batch_file(const std::string& path) { return pc::upper(path).ends_with(".BAT"); }

namespace {

// A host folder's entries by their DOS names, as drive C: shows them.
std::map<std::string, std::string> dos_names_in(const std::filesystem::path& folder) {
  std::vector<std::string> hosts;
  std::error_code e;
  for (const auto& d : std::filesystem::directory_iterator(folder, e)) hosts.push_back(d.path().filename().string());
  return pc::short_names_of(std::move(hosts));
}

}  // namespace

std::optional<std::string> dos_name_on_drive(const std::string& host_path, const std::string& drive_root) {
  std::error_code e1, e2;
  std::filesystem::path file = std::filesystem::canonical(host_path, e1);
  std::filesystem::path root = std::filesystem::canonical(drive_root, e2);
  if (e1 || e2) return std::nullopt;
  std::filesystem::path relative = file.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  // Each folder and the file by the name DOS sees it by, a short one
  // where the host's is long.
  std::string name = "C:";
  std::filesystem::path at = root;
  for (const auto& part : relative) {
    std::optional<std::string> dos;
    for (const auto& [d, host] : dos_names_in(at))
      if (host == part.string()) dos = d;
    if (!dos) return std::nullopt;
    name += "\\" + *dos;
    at /= part;
  }
  return name;
}

std::optional<std::string> find_on_drive(const std::string& command, const std::string& drive_root) {
  // Its folders and name as DOS takes them: any case, "\\" or "/", below
  // the root.
  std::vector<std::string> parts;
  std::string part;
  for (char c : command + "/") {
    if (c != '/' && c != '\\') {
      part.push_back(c);
    } else if (!part.empty()) {
      parts.push_back(pc::upper(part));
      part.clear();
    }
  }
  if (parts.empty() || std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p == ".."; }))
    return std::nullopt;
  // The host entry of a folder whose DOS name is `name`.
  auto entry = [](const std::filesystem::path& folder, const std::string& name) -> std::optional<std::filesystem::path> {
    std::map<std::string, std::string> names = dos_names_in(folder);
    auto it = names.find(name);
    if (it == names.end()) return std::nullopt;
    return folder / it->second;
  };
  std::filesystem::path at = drive_root;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::optional<std::filesystem::path> folder = entry(at, parts[i]);
    std::error_code e;
    if (!folder || !std::filesystem::is_directory(*folder, e)) return std::nullopt;
    at = *folder;
  }
  const std::string& name = parts.back();
  std::vector<std::string> tried = {name};
  if (name.find('.') == std::string::npos) tried = {name + ".COM", name + ".EXE", name + ".BAT"};
  for (const std::string& t : tried) {
    std::optional<std::filesystem::path> file = entry(at, t);
    std::error_code e;
    if (file && std::filesystem::is_regular_file(*file, e)) return file->string();
  }
  return std::nullopt;
}

Launch launch(pc::Machine& m, const std::string& path, std::span<const std::string> args, const RunOptions& options) {
  std::vector<pc::byte> file;
  bool interpreter = pc::upper(file_name_of(path)) == "COMMAND.COM";
  if (interpreter) {
    file = pc::command_com_image();
  } else if (Launch refused = read_program(path, file); !refused.error.empty()) {
    return refused;
  }

  pc::LoadResult loaded = pc::load_program(m, file, interpreter ? "COMMAND.COM" : path, pc::command_tail(args));
  if (auto* f = std::get_if<pc::LoadFailure>(&loaded)) return failure(exit_status::not_executable, path + ": " + f->message);
  const auto& program = std::get<pc::LoadedProgram>(loaded);

  std::unique_ptr<Cpu> cpu = make_i8086_cpu(m.memory(), options.processor);
  // A 286 is a PC AT's: its model byte says so.
  pc::bios_set_machine_model(m, options.processor == 286 ? pc::machine_model::at : pc::machine_model::pc);
  Emulator emulator(m, *cpu, options);
  RunOutcome outcome = emulator.run(program.registers);
  Launch result{0, {}, outcome.instructions, outcome.rounds, outcome.clocks};
  if (outcome.kind == RunOutcome::Kind::ended && m.termination() == pc::Termination::halted) {
    result.status = exit_status::failed;
    result.error = path + ": " + m.halt_message() + "; system halted";
  } else if (outcome.kind == RunOutcome::Kind::ended && m.termination() == pc::Termination::aborted) {
    result.status = exit_status::failed;
    result.error = path + ": ended by Abort at a device's error (INT 24h)";
  } else if (outcome.kind == RunOutcome::Kind::ended) {
    result.status = pc::host_exit_status(m);
    if (m.termination() == pc::Termination::resident)
      result.error = path + ": the program stays resident (INT 21h 31h); the run ends with its return code " +
                     std::to_string(m.return_code());
  } else if (outcome.kind == RunOutcome::Kind::stopped) {
    result.status = 128 + pc::stop_requested();  // as the signal itself would end it
    result.error = path + ": " + outcome.message;
  } else {
    result.status = exit_status::failed;
    result.error = path + ": " + outcome.message;
  }
  return result;
}

}  // namespace dosrun
