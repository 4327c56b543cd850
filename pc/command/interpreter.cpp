// The interpreter's loop: its start, the lines it reads (typed, from its
// /C, from batch files), their expansion, pipes and redirection, and the
// programs it has DOS run.
#include "pc/command/interpreter.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "pc/command/text.h"
#include "pc/core/vector_table.h"
#include "pc/dos/command_com.h"
#include "pc/dos/memory_blocks.h"
#include "pc/dos/names.h"
#include "pc/dos/services.h"

namespace pc {

namespace {

constexpr std::size_t line_capacity = 128;  // as 0Ah's record holds: 127 characters and the CR
constexpr word smallest_environment = command_com::environment_bytes;
constexpr word largest_environment = 32768;  // /E's most
constexpr word environment_pointer = 0x2C;  // in the prefix
constexpr word tail_length = 0x80, tail_text = 0x81;
constexpr byte ctrl_z = 0x1A;

}  // namespace

void Interpreter::say(Dos& m, const std::string& text) {
  if (!m.critical_abort) write_standard_output(m, bytes_of(text));
}

near_ptr Interpreter::put_name(Dos& m, const std::string& name, bool second) {
  near_ptr at = second ? command_com::second_name : command_com::program_name;
  std::string cut = name.substr(0, 127);
  std::vector<byte> z = bytes_of(cut);
  z.push_back(0);
  m.memory().write_bytes(psp_, at, z);
  return at;
}

// --- The environment -------------------------------------------------------

std::vector<std::string> Interpreter::variables(Dos& m) {
  return environment_texts(m.memory(), m.memory().read_word(psp_, environment_pointer));
}

std::optional<std::string> Interpreter::variable(Dos& m, const std::string& name) {
  std::string key = upper(name) + "=";
  for (const std::string& t : variables(m))
    if (upper(t.substr(0, key.size())) == key) return t.substr(key.size());
  return std::nullopt;
}

namespace {

// SET's change to the texts: the name's old text gone, its new one last,
// the name in upper case; an empty value takes it away.
void put_variable(std::vector<std::string>& texts, const std::string& name, const std::string& value) {
  std::string key = upper(name) + "=";
  std::erase_if(texts, [&](const std::string& t) { return upper(t.substr(0, key.size())) == key; });
  if (!value.empty()) texts.push_back(key + value);
}

}  // namespace

bool Interpreter::set_variable(Dos& m, const std::string& name, const std::string& value) {
  std::vector<std::string> texts = variables(m);
  put_variable(texts, name, value);
  return write_environment(m, texts);
}

bool Interpreter::write_environment(Dos& m, const std::vector<std::string>& texts) {
  std::vector<byte> block = environment_texts_block(texts);
  segment env = m.memory().read_word(psp_, environment_pointer);
  // The block's size from its memory control block, just below it.
  std::size_t room =
      std::size_t{m.memory().read_word(static_cast<segment>(env - 1), offsetof(MemoryControlBlock, paragraphs))} * 16;
  if (block.size() > room) return false;
  m.memory().write_run(env, 0, block);
  return true;
}

// --- Start, and the programs it runs ---------------------------------------

void Interpreter::start(Dos& m, Registers& r) {
  started_ = true;
  m.memory().write_word(psp_, command_com::started, 1);
  r.ss = psp_;
  r.sp = command_com::stack_top;
  word largest = 0;
  dos_resize(m, psp_, command_com::paragraphs, largest);
  dos_set_transfer_area(m, {psp_, transfer_area});

  std::string tail;
  byte length = std::min<byte>(m.memory().read_byte(psp_, tail_length), 126);
  for (byte i = 0; i < length; ++i) tail.push_back(static_cast<char>(m.memory().read_byte(psp_, tail_text + i)));
  // Its options, as MS-DOS's takes them: /E:size, /P, and /C with the rest
  // of the line as the one command to run.
  word environment_size = smallest_environment;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (tail[i] != '/' || i + 1 >= tail.size()) continue;
    char option = static_cast<char>(std::toupper(static_cast<unsigned char>(tail[i + 1])));
    if (option == 'C') {
      single_ = true;
      single_command_ = tail.substr(i + 2);
      break;
    }
    if (option == 'P') permanent_ = true;
    if (option == 'E' && i + 2 < tail.size() && tail[i + 2] == ':') {
      unsigned long size = std::strtoul(tail.c_str() + i + 3, nullptr, 10);
      environment_size = static_cast<word>(std::clamp<unsigned long>(size, smallest_environment, largest_environment));
    }
  }

  // Its own environment, a copy of what it was given with room to grow.
  std::vector<std::string> texts = variables(m);
  word paragraphs = environment_paragraphs(texts, environment_size);
  DosResult<word> block = dos_allocate(m, paragraphs, largest);
  if (!block.failed()) {
    segment old = m.memory().read_word(psp_, environment_pointer);
    m.memory().write_word(psp_, environment_pointer, block.value());
    m.memory().fill(block.value(), 0, paragraphs * 16u, 0);
    std::vector<std::string> copied;
    for (const std::string& t : texts) {
      auto eq = t.find('=');
      if (eq != std::string::npos) put_variable(copied, t.substr(0, eq), t.substr(eq + 1));
    }
    write_environment(m, copied);
    dos_free(m, old);
  }
}

void Interpreter::finish_program(Dos& m, const Registers& r) {
  Saved saved = std::move(*running_);
  running_.reset();
  if (r.carry()) {
    switch (static_cast<DosError>(r.ax)) {
      case DosError::insufficient_memory: say(m, "Program too big to fit in memory\r\n"); break;
      case DosError::file_not_found:
      case DosError::path_not_found: say(m, "Bad command or file name\r\n"); break;
      default: say(m, "EXEC failure\r\n"); break;
    }
  } else {
    word status = dos_child_return_code(m);
    errorlevel_ = low_byte(status);
    constexpr byte ended_by_ctrl_c = 1;
    if (high_byte(status) == ended_by_ctrl_c) broken_ = true;
  }
  restore(m, saved);
}

void Interpreter::ask_terminate_batch(Dos& m) {
  for (;;) {
    say(m, "Terminate batch job (Y/N)? ");
    byte c = static_cast<byte>(std::toupper(dos_character_input(m)));
    if (m.break_requested) {  // a Ctrl-C here asks again
      m.break_requested = false;
      continue;
    }
    say(m, std::string(1, static_cast<char>(c)) + "\r\n");
    if (c == 'N') return;
    if (c == 'Y' || c == ctrl_z) {
      end_all_batches(m);
      return;
    }
  }
}

void Interpreter::on_break(Dos& m) {
  if (batches_.empty()) {
    pending_.clear();
  } else {
    ask_terminate_batch(m);
  }
}

std::optional<std::string> Interpreter::find_program(Dos& m, const std::string& name) {
  std::string n = upper(name);
  std::size_t last = n.find_last_of("\\:");
  std::string base = last == std::string::npos ? n : n.substr(last + 1);
  std::vector<std::string> extensions = {".COM", ".EXE", ".BAT"};
  if (auto dot = base.find('.'); dot != std::string::npos) {
    std::string ext = base.substr(dot);
    if (std::find(extensions.begin(), extensions.end(), ext) == extensions.end()) return std::nullopt;
    extensions = {""};
  }
  std::vector<std::string> folders = {""};
  if (last == std::string::npos) {
    for (const std::string& p : split(variable(m, "PATH").value_or(""), ';'))
      if (!p.empty()) folders.push_back(p);
  }
  for (const std::string& folder : folders) {
    std::string prefix = folder.empty() || folder.back() == '\\' || folder.back() == ':' ? folder : folder + "\\";
    for (const std::string& ext : extensions) {
      std::string candidate = prefix + n + ext;
      DosResult<word> attributes = dos_get_attributes(m, psp_, put_name(m, candidate));
      constexpr word folder_bit = 0x10;
      if (!attributes.failed() && !(attributes.value() & folder_bit)) return candidate;
    }
  }
  return std::nullopt;
}

Interpreter::Next Interpreter::run_external(Dos& m, const std::string& name, const std::string& tail, bool call) {
  std::optional<std::string> program = find_program(m, name);
  if (!program) {
    say(m, "Bad command or file name\r\n");
    return Next::more;
  }
  if (program->ends_with(".BAT")) {
    // Its full name, so that a CD in it does not lose it.
    DosResult<DosPath> full = parse_dos_name(bytes_of(*program), current_folders(m));
    Batch b{full.failed() ? *program : full_dos_name(full.value()), 0, {name}, 0, {}, echo_};
    for (const std::string& w : words(tail)) b.arguments.push_back(w);
    // A batch file run with CALL comes back to what was left of the line
    // (the rest of a FOR, say) once it ends; one run without it takes
    // control for good, ending the batch file it was run from.
    if (!call && !batches_.empty()) free_record(m, batches_.back());
    if (!keep_in_memory(m, b)) {
      say(m, "Insufficient memory\r\n");
      if (!call && !batches_.empty()) end_batch(m);
      return Next::more;
    }
    if (call) {
      b.resume = std::move(pending_);
      pending_.clear();
      batches_.push_back(std::move(b));
    } else {
      pending_.clear();
      if (batches_.empty()) {
        batches_.push_back(std::move(b));
      } else {
        b.resume = std::move(batches_.back().resume);
        b.echo_before = batches_.back().echo_before;
        batches_.back() = std::move(b);
      }
    }
    return Next::more;
  }
  put_name(m, *program);
  // The tail as typed after the name, at most 126 characters, then a CR;
  // the first two words parsed into the FCBs as MS-DOS's does.
  std::string t = tail.substr(0, 126);
  m.memory().write_byte(psp_, tail_length, static_cast<byte>(t.size()));
  m.memory().write_bytes(psp_, tail_text, bytes_of(t + "\r"));
  m.memory().write_bytes(psp_, command_com::buffer, bytes_of(t + std::string(1, '\0')));
  constexpr byte skip_separators = 0x01;
  m.memory().fill(psp_, fcb_first, 0x40, 0);
  ParsedName first = dos_parse_name(m, {psp_, command_com::buffer}, {psp_, fcb_first}, skip_separators);
  dos_parse_name(m, first.end, {psp_, fcb_second}, skip_separators);
  const word block = command_com::parameter_block;
  m.memory().write_word(psp_, block, 0);  // a copy of its environment
  m.memory().write_word(psp_, block + 2, tail_length);
  m.memory().write_word(psp_, block + 4, psp_);
  m.memory().write_word(psp_, block + 6, fcb_first);
  m.memory().write_word(psp_, block + 8, psp_);
  m.memory().write_word(psp_, block + 10, fcb_second);
  m.memory().write_word(psp_, block + 12, psp_);
  return Next::run_program;
}

// --- Redirection -----------------------------------------------------------

namespace {

// Puts the open file `h` in place of handle `target`, keeping what the
// handle had in `kept`; h itself is closed either way.
bool put_in_place(Dos& m, word h, word target, std::optional<word>& kept) {
  DosResult<word> old = dos_duplicate(m, target);
  if (!old.failed()) {
    kept = old.value();
    dos_force_duplicate(m, h, target);
  }
  dos_close(m, h);
  return !old.failed();
}

}  // namespace

bool Interpreter::redirect(Dos& m, const Command& c, Saved& saved) {
  saved.remove_after = c.remove_after;
  if (!c.input.empty()) {
    DosResult<word> h = dos_open(m, psp_, put_name(m, c.input), 0);
    if (h.failed()) {
      say(m, "File not found\r\n");
      return false;
    }
    if (!put_in_place(m, h.value(), handle::standard_input, saved.input)) {
      say(m, "Too many open files\r\n");
      return false;
    }
  }
  if (!c.output.empty()) {
    constexpr byte write_only = 1;
    DosResult<word> h =
        c.append ? dos_open(m, psp_, put_name(m, c.output), write_only) : DosResult<word>(DosError::file_not_found);
    if (!h.failed()) {
      dos_seek(m, h.value(), 0, 2);
    } else if (c.output_is_pipe) {
      h = dos_create_new(m, psp_, put_name(m, c.output), 0);
    } else {
      h = dos_create(m, psp_, put_name(m, c.output), 0);
    }
    if (h.failed()) {
      say(m, "File creation error\r\n");
      return false;
    }
    if (!put_in_place(m, h.value(), handle::standard_output, saved.output)) {
      say(m, "Too many open files\r\n");
      return false;
    }
  }
  return true;
}

void Interpreter::restore(Dos& m, Saved& saved) {
  if (saved.input) {
    dos_force_duplicate(m, *saved.input, handle::standard_input);
    dos_close(m, *saved.input);
  }
  if (saved.output) {
    dos_force_duplicate(m, *saved.output, handle::standard_output);
    dos_close(m, *saved.output);
  }
  for (const std::string& f : saved.remove_after) dos_delete(m, psp_, put_name(m, f));
  saved = {};
}

// --- Lines -----------------------------------------------------------------

bool Interpreter::read_breaks(Dos& m, const std::function<void()>& read) {
  read();
  bool broken = m.break_requested;
  m.break_requested = false;
  return broken;
}

bool Interpreter::interrupted(Dos& m) {
  // The run's budget spent: the command stops where it is, and the run ends.
  if (m.work().exhausted()) return true;
  if (m.break_requested) {  // one that a read or a check of DOS's already took
    m.break_requested = false;
    broken_ = true;
  }
  if (!broken_ && dos_check_break(m)) {
    m.break_requested = false;
    broken_ = true;
  }
  return broken_;
}

std::optional<std::string> Interpreter::read_line(Dos& m) {
  if (!standard_input_typed(m)) return read_file_line(m);
  // A Ctrl-C typed drops the line, and the interpreter goes on.
  ConsoleLine line;
  if (read_breaks(m, [&] { line = read_console_line(m, line_capacity, template_); })) {
    broken_ = true;
    return std::string();
  }
  if (line.ended_by_input_end && line.characters.empty()) return std::nullopt;
  say(m, "\n");  // the line editor showed the CR
  template_ = line.characters;
  return std::string(line.characters.begin(), line.characters.end());
}

std::optional<std::string> Interpreter::read_file_line(Dos& m) {
  // A line of a file on handle 0: up to its CR or LF (an LF just after a CR
  // ends nothing), shown as it is read, as typed lines are.
  std::string line;
  for (;;) {
    m.work().charge(1);
    if (m.work().exhausted()) return line;
    std::optional<byte> c = read_standard_input(m);
    if (!c || *c == ctrl_z) {
      if (line.empty()) return std::nullopt;
      say(m, "\r\n");
      return line;
    }
    if (*c == '\n' && after_cr_) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = *c == '\r';
    if (*c == '\r' || *c == '\n') {
      say(m, "\r\n");
      return line;
    }
    if (line.size() < line_capacity - 1) {
      line.push_back(static_cast<char>(*c));
      say(m, std::string(1, static_cast<char>(*c)));
    }
  }
}

bool Interpreter::keep_in_memory(Dos& m, Batch& b) {
  // Its position, then room for its name and for its parameters as a
  // command line holds them.
  constexpr std::size_t record_size = 4 + 128 + 128 + 16;
  std::string record = b.name + '\0';
  for (const std::string& a : b.arguments) record += a + '\0';
  record.resize(std::min(record.size(), record_size - 4));
  word largest = 0;
  DosResult<word> block = dos_allocate(m, static_cast<word>(record_size / 16), largest);
  if (block.failed()) return false;
  b.block = block.value();
  m.memory().write_word(b.block, 0, low_word(b.position));
  m.memory().write_word(b.block, 2, high_word(b.position));
  m.memory().write_bytes(b.block, 4, bytes_of(record));
  return true;
}

void Interpreter::free_record(Dos& m, Batch& b) {
  if (b.block) dos_free(m, b.block);
  b.block = 0;
}

void Interpreter::end_batch(Dos& m) {
  free_record(m, batches_.back());
  pending_ = std::move(batches_.back().resume);
  echo_ = batches_.back().echo_before;
  batches_.pop_back();
}

void Interpreter::end_all_batches(Dos& m) {
  for (Batch& b : batches_) free_record(m, b);
  if (!batches_.empty()) echo_ = batches_.front().echo_before;
  batches_.clear();
  pending_.clear();
}

std::optional<std::string> Interpreter::next_line(Dos& m, bool& from_batch) {
  from_batch = !batches_.empty();
  if (from_batch && interrupted(m)) {
    from_batch = false;  // nothing was read
    return std::string();
  }
  if (from_batch) {
    Batch& b = batches_.back();
    DosResult<word> h = dos_open(m, psp_, put_name(m, b.name), 0);
    if (h.failed()) {
      say(m, "Batch file missing\r\n");
      end_batch(m);
      from_batch = false;  // nothing was read
      return std::string();
    }
    // Read where the last line ended, as MS-DOS reads a batch file: by its
    // position, so that a file changed while it runs goes on from there.
    dos_seek(m, h.value(), b.position, 0);
    std::string line;
    bool ended = false;
    for (bool done = false; !done && !m.work().exhausted();) {
      DosResult<word> got = dos_read(m, h.value(), psp_, command_com::buffer, data_size);
      if (got.failed() || got.value() == 0) {
        ended = true;
        break;
      }
      std::vector<byte> data = m.memory().read_bytes(psp_, command_com::buffer, got.value());
      for (byte c : data) {
        if (c == ctrl_z) {
          ended = true;
          done = true;
          break;
        }
        ++b.position;
        if (c == '\n') {
          done = true;
          break;
        }
        if (c != '\r' && line.size() < line_capacity - 1) line.push_back(static_cast<char>(c));
      }
    }
    dos_close(m, h.value());
    if (ended && line.empty()) {
      end_batch(m);
      from_batch = false;  // nothing was read
      return std::string();
    }
    return line;
  }
  if (single_) {
    if (single_taken_) return std::nullopt;
    single_taken_ = true;
    return single_command_;
  }
  // ECHO OFF at the prompt hides the prompt itself, as under MS-DOS.
  if (echo_ && !prompt_shown_) {
    say(m, "\r\n");
    show_prompt(m);
  }
  prompt_shown_ = false;
  return read_line(m);
}

bool Interpreter::prompts_next(Dos& m) {
  if (!started_ || running_ || broken_ || single_ || !pending_.empty() || !batches_.empty() || !standard_input_typed(m))
    return false;
  if (echo_ && !prompt_shown_) {
    say(m, "\r\n");
    show_prompt(m);
  }
  prompt_shown_ = true;
  return true;
}

void Interpreter::queue_line(Dos& m, std::string line, bool from_batch) {
  if (from_batch) line = expand_batch_line(m, line);
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return;
  line.erase(0, start);
  if (line[0] == ':') return;  // a label
  bool quiet = false;
  if (line[0] == '@') {
    quiet = true;
    line.erase(0, 1);
  }
  if (from_batch && echo_ && !quiet) {
    say(m, "\r\n");
    show_prompt(m);
    say(m, line + "\r\n");
  }
  // A pipe's commands run one after the other, each writing a file the
  // next one reads, as MS-DOS runs them.
  // Each pipe file in the root has a name no file there has, so that no
  // user's file is ever written over or removed.
  std::vector<std::string> stages = split(line, '|');
  std::string previous_pipe;
  std::vector<std::string> chosen;
  auto free_pipe_name = [&] {
    for (int tries = 0; tries < 1000; ++tries) {
      std::string name = "\\%PIPE" + std::to_string(++pipes_ % 1000) + ".$$$";
      if (std::find(chosen.begin(), chosen.end(), name) != chosen.end()) continue;
      if (!dos_get_attributes(m, psp_, put_name(m, name)).failed()) continue;
      chosen.push_back(name);
      return name;
    }
    return std::string("\\%PIPE.$$$");
  };
  for (std::size_t i = 0; i < stages.size(); ++i) {
    Command c = parse_redirection(stages[i]);
    if (!previous_pipe.empty()) {
      if (c.input.empty()) c.input = previous_pipe;
      c.remove_after.push_back(previous_pipe);
      previous_pipe.clear();
    }
    if (i + 1 < stages.size()) {
      previous_pipe = free_pipe_name();
      c.pipes_on = true;
      if (c.output.empty()) {
        c.output = previous_pipe;
        c.output_is_pipe = true;
        c.append = false;
      }
    }
    pending_.push_back(std::move(c));
  }
}

Interpreter::Command Interpreter::parse_redirection(const std::string& stage) {
  Command c;
  std::size_t i = 0;
  auto file_name = [&]() {
    while (i < stage.size() && (stage[i] == ' ' || stage[i] == '\t')) ++i;
    std::string name;
    while (i < stage.size() && std::string(" \t<>|").find(stage[i]) == std::string::npos) name.push_back(stage[i++]);
    return name;
  };
  while (i < stage.size()) {
    char ch = stage[i];
    if (ch == '<') {
      ++i;
      c.input = file_name();
    } else if (ch == '>') {
      ++i;
      c.append = i < stage.size() && stage[i] == '>';
      if (c.append) ++i;
      c.output = file_name();
    } else {
      c.text.push_back(ch);
      ++i;
    }
  }
  return c;
}

std::string Interpreter::expand_batch_line(Dos& m, const std::string& line) {
  const Batch& b = batches_.back();
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') {
      out.push_back(line[i]);
      continue;
    }
    if (i + 1 >= line.size()) break;
    char next = line[i + 1];
    if (next == '%') {
      out.push_back('%');
      ++i;
    } else if (next >= '0' && next <= '9') {
      std::size_t n = b.shift + static_cast<std::size_t>(next - '0');
      if (n < b.arguments.size()) out += b.arguments[n];
      ++i;
    } else if (std::size_t close = line.find('%', i + 1); close != std::string::npos) {
      out += variable(m, line.substr(i + 1, close - i - 1)).value_or("");
      i = close;
    }
  }
  return out;
}

// --- Running ----------------------------------------------------------------

void Interpreter::drop_rest_of_pipe() {
  while (!pending_.empty()) {
    const bool more = pending_.front().pipes_on;
    pending_.pop_front();
    if (!more) break;
  }
}

Interpreter::Next Interpreter::run(Dos& m, const Command& c) {
  Saved saved;
  if (!redirect(m, c, saved)) {
    restore(m, saved);
    // The rest of its pipe has nothing to read: it does not run.
    if (c.pipes_on) drop_rest_of_pipe();
    return Next::more;
  }
  running_command_ = c;
  Next next = dispatch(m, c.text);
  if (next == Next::run_program) {
    running_ = std::move(saved);
    return next;
  }
  restore(m, saved);
  return next;
}

Interpreter::Next Interpreter::dispatch(Dos& m, const std::string& text) {
  std::size_t start = text.find_first_not_of(" \t,;=");
  if (start == std::string::npos) return Next::more;
  std::size_t end = text.find_first_of(" \t,;=/+", start);
  if (end == std::string::npos) end = text.size();
  std::string name = text.substr(start, end - start);
  std::string rest = text.substr(end);
  // A drive alone selects it.
  if (name.size() == 2 && name[1] == ':') {
    std::optional<byte> drive = named_drive(bytes_of(name));
    if (drive && m.drive(*drive)) {
      dos_select_drive(m, *drive);
    } else {
      say(m, "Invalid drive specification\r\n");
    }
    return Next::more;
  }
  // "CD..", "CD\", "ECHO.": an internal command's name ends at a dot or a
  // backslash too.
  std::string command = upper(name);
  std::size_t cut = command.find_first_of(".\\");
  if (cut != std::string::npos && cut > 0 && is_internal(command.substr(0, cut)) &&
      (command.substr(0, cut) == "ECHO" || command[cut] == '\\' || command.compare(cut, 2, "..") == 0 ||
       cut + 1 == command.size())) {
    rest = name.substr(cut) + rest;
    command = command.substr(0, cut);
  }
  if (is_internal(command)) {
    m.critical_abort = false;
    Next next = internal(m, command, rest);
    m.critical_abort = false;
    return next;
  }
  return run_external(m, name, rest, false);
}

Interpreter::Next Interpreter::advance(Dos& m) {
  if (!pending_.empty()) {
    Command c = std::move(pending_.front());
    pending_.pop_front();
    return run(m, c);
  }
  bool from_batch = false;
  std::optional<std::string> line = next_line(m, from_batch);
  if (!line) return Next::end;
  queue_line(m, *line, from_batch);
  return Next::more;
}

void Interpreter::step(Dos& m, Registers& r) {
  FarPointer ctrl_c_vector = dos_get_vector(m, interrupt_vector::ctrl_c);
  dos_set_vector(m, interrupt_vector::ctrl_c, {psp_, command_com::break_handler});
  if (!started_) {
    start(m, r);
  } else if (running_) {
    finish_program(m, r);
  }
  Next next = m.work().exhausted() || broken_ ? Next::more : advance(m);
  if (m.break_requested) {
    m.break_requested = false;
    broken_ = true;
  }
  if (broken_) {
    if (next == Next::run_program) {  // the program is not run after all
      restore(m, *running_);
      running_.reset();
      next = Next::more;
    }
    broken_ = false;
    on_break(m);
  }
  // The programs it runs get the vector it had.
  dos_set_vector(m, interrupt_vector::ctrl_c, ctrl_c_vector);
  switch (next) {
    case Next::more: r.set_carry(true); return;
    case Next::run_program:
      r.ax = 0x4B00;
      r.ds = r.es = psp_;
      r.dx = command_com::program_name;
      r.bx = command_com::parameter_block;
      r.set_carry(false);
      return;
    case Next::end:
      ended_ = true;
      r.ax = make_word(0x4C, errorlevel_);
      r.set_carry(false);
      return;
  }
}

}  // namespace pc
