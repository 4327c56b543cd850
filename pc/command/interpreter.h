// The model's command interpreter, behind C:\COMMAND.COM, as MS-DOS 3.30's
// COMMAND.COM behaves: its internal commands, batch files, redirection and
// pipes, and the programs it runs through EXEC from its own process.
//
// Its resident loop (pc/dos/command_com.h) calls the model at every turn;
// each call is one `step`, which runs one command or reads one line, and
// leaves the registers for the INT 21h the loop makes next: EXEC of a
// program, the interpreter's end, or none (carry set: call again).
// What the interpreter keeps between steps (the batch files it is in, the
// commands still to run of a line) is here; what programs can see of it
// (its prefix, environment, handles, memory) is in the machine's memory as
// DOS keeps it.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pc/core/registers.h"
#include "pc/dos/command_com.h"
#include "pc/dos/dos.h"

namespace pc {

class Interpreter {
 public:
  explicit Interpreter(segment psp) : psp_(psp) {}

  // One turn of the resident loop: the registers as the loop left them
  // (after an EXEC, as DOS gave them back). Leaves EXEC's (AX 4B00h) or the
  // end's (4Ch, the ERRORLEVEL) with carry clear, or carry set to be called
  // again, so that the machine may look at its budget and display between
  // commands.
  void step(Dos& m, Registers& r);
  // Once its end has been asked for.
  bool ended() const { return ended_; }
  // Whether its next step reads a line typed at the prompt: the prompt is
  // then shown first, once, so that it stands on the screen while the
  // machine waits for the line's first key.
  bool prompts_next(Dos& m);

 private:
  // One simple command of a line, with the files its handles 0 and 1 are
  // redirected to.
  struct Command {
    std::string text;
    std::string input, output;
    bool append = false;
    std::vector<std::string> remove_after;  // the pipe file it reads
    bool output_is_pipe = false;            // its output a new pipe file, made as no file has its name
    bool pipes_on = false;                  // a later command of its line reads what it writes
  };
  // A batch file being run: where the next line starts, and %0-%9.
  struct Batch {
    std::string name;
    dword position = 0;
    std::vector<std::string> arguments;  // %0 first; SHIFT moves `shift`
    std::size_t shift = 0;
    std::deque<Command> resume;  // what its CALL left to run, once it ends
    bool echo_before = true;     // ECHO as it was where it was started, given back at its end
    segment block = 0;           // its record in conventional memory, as MS-DOS keeps each level
  };
  // A batch level's record in a block of conventional memory of its own:
  // its name and parameters. False, with nothing taken, when memory has no
  // room, which bounds how deep CALLs go.
  bool keep_in_memory(Dos& m, Batch& b);
  // After a pipe's command that could not run: the commands of the line
  // that read from it, dropped.
  void drop_rest_of_pipe();
  void free_record(Dos& m, Batch& b);
  // Handles 0 and 1 as they were before a command's redirection.
  struct Saved {
    std::optional<word> input, output;
    std::vector<std::string> remove_after;
  };
  enum class Next { more, run_program, end };

  void start(Dos& m, Registers& r);
  void finish_program(Dos& m, const Registers& r);
  Next advance(Dos& m);
  std::optional<std::string> next_line(Dos& m, bool& from_batch);
  // The batch file being run has ended: its caller goes on, with ECHO as
  // it had it.
  void end_batch(Dos& m);
  // Every batch file ends (Ctrl-C's "Terminate batch job"): the prompt
  // gets back the ECHO it had.
  void end_all_batches(Dos& m);
  void queue_line(Dos& m, std::string line, bool from_batch);
  std::string expand_batch_line(Dos& m, const std::string& line);
  static Command parse_redirection(const std::string& stage);
  Next run(Dos& m, const Command& c);
  Next dispatch(Dos& m, const std::string& text);
  // The program a command's name runs: NAME.COM, .EXE or .BAT in the
  // current folder, then in each folder of PATH; nullopt when none.
  std::optional<std::string> find_program(Dos& m, const std::string& name);
  Next run_external(Dos& m, const std::string& name, const std::string& tail, bool call);
  bool redirect(Dos& m, const Command& c, Saved& saved);
  void restore(Dos& m, Saved& saved);

  // The internal commands (commands.cpp), each given the text after its name.
  static bool is_internal(const std::string& name);
  Next internal(Dos& m, const std::string& command, const std::string& args);
  void dir(Dos& m, const std::string& args);
  void copy(Dos& m, const std::string& args);
  void del(Dos& m, const std::string& args);
  void ren(Dos& m, const std::string& args);
  void type(Dos& m, const std::string& args);
  void set(Dos& m, const std::string& args);
  void folder_command(Dos& m, const std::string& command, const std::string& args);
  Next for_command(Dos& m, const std::string& args);
  Next if_command(Dos& m, const std::string& args);
  void go_to(Dos& m, const std::string& label);
  void date(Dos& m, const std::string& args);
  void time(Dos& m, const std::string& args);
  void pause(Dos& m);
  bool confirm(Dos& m, const std::string& question);
  void show_prompt(Dos& m);
  // The files a pattern matches (with the attributes asked for), as 4Eh
  // and 4Fh find them, in their order.
  struct Found {
    std::string name;
    byte attributes;
    word time, date;
    dword size;
  };
  std::vector<Found> find(Dos& m, const std::string& pattern, word attributes);
  // Whether a name is a folder's: the root ("\\", "..") included.
  bool names_folder(Dos& m, const std::string& name);

  // The environment block, which SET changes in place within its block.
  std::optional<std::string> variable(Dos& m, const std::string& name);
  bool set_variable(Dos& m, const std::string& name, const std::string& value);
  // Writes the texts into the environment's block; false when they do not fit.
  bool write_environment(Dos& m, const std::vector<std::string>& texts);
  std::vector<std::string> variables(Dos& m);

  // A name ASCIZ at one of the block's two name areas, for a DOS call.
  near_ptr put_name(Dos& m, const std::string& name, bool second = false);
  // A line of input from handle 0 (with its echo), nullopt at its end.
  std::optional<std::string> read_line(Dos& m);
  // Runs `read`: whether a Ctrl-C broke it. While the interpreter works,
  // INT 23h is its own IRET, as COMMAND.COM has a Ctrl-C handler of its
  // own, so a Ctrl-C ends only what it was doing.
  bool read_breaks(Dos& m, const std::function<void()>& read);
  // DOS's check for Ctrl-C, made between the steps of a long command and
  // between a batch file's lines: whether one came.
  bool interrupted(Dos& m);
  // After a Ctrl-C: the rest of the line is dropped, and in a batch file
  // "Terminate batch job (Y/N)?" asks whether it ends.
  void on_break(Dos& m);
  void ask_terminate_batch(Dos& m);
  std::optional<std::string> read_file_line(Dos& m);

  // The block's areas beyond command_com's: a data buffer, the FCBs a
  // program gets, the transfer area of the searches.
  static constexpr word data_size = 0x180;
  static constexpr word fcb_first = command_com::buffer + 0x180, fcb_second = command_com::buffer + 0x1A0;
  static constexpr word transfer_area = command_com::buffer + 0x1C0;
  static_assert(transfer_area + 43 <= command_com::buffer + command_com::buffer_size);

  // Writes text through handle 1, as its messages and output go.
  static void say(Dos& m, const std::string& text);

  segment psp_;
  bool started_ = false;
  bool ended_ = false;
  bool single_ = false;  // /C: one command, then the end
  bool single_taken_ = false;
  bool permanent_ = false;  // /P: EXIT does not end it
  std::string single_command_;
  bool echo_ = true;
  byte errorlevel_ = 0;
  std::vector<Batch> batches_;  // CALL nests them
  std::deque<Command> pending_;
  std::optional<Saved> running_;  // the redirection of the program DOS runs
  Command running_command_;       // the command being run, which FOR repeats
  int pipes_ = 0;
  bool after_cr_ = false;  // the last byte of a line read from a file was CR
  std::vector<byte> template_;  // the last line typed, which F1-F5 copy from
  bool broken_ = false;          // a Ctrl-C came during this step
  bool prompt_shown_ = false;    // for the typed line the next step reads
};

}  // namespace pc
