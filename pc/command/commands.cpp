// The interpreter's internal commands, with MS-DOS 3.30's messages.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <utility>

#include "pc/bios/services.h"
#include "pc/command/interpreter.h"
#include "pc/command/text.h"
#include "pc/dos/names.h"
#include "pc/dos/services.h"

namespace pc {

namespace {

// Carries out the commands built into the interpreter, from ECHO to COPY, and prints their
// messages. Interpreter::internal picks one by its upper-case word and hands it the rest of the
// line; IF and CALL send a command back through dispatch, and FOR queues its commands in pending_.
// File work goes through the dos_ calls, with names, the transfer area and the data buffer at
// fixed places in the segment psp_, so each use overwrites the last. Loops over files ask
// interrupted(m) and prompts look at broken_, so that a stop by the user ends the command early.
constexpr byte ctrl_z = 0x1A;
constexpr word folder_bit = 0x10;
constexpr byte read_only = 0, read_write = 2;  // open modes

// Compared letter for letter by is_internal, so a caller must bring its word to upper case first.
const std::array<const char*, 33> internal_names = {
    "BREAK", "CALL", "CD",     "CHDIR", "CLS", "COPY",  "CTTY",  "DATE", "DEL",   "DIR",    "ECHO",
    "ERASE", "EXIT", "FOR",    "GOTO",  "IF",  "MD",    "MKDIR", "PATH", "PAUSE", "PROMPT", "RD",
    "REM",   "REN",  "RENAME", "RMDIR", "SET", "SHIFT", "TIME",  "TYPE", "VER",   "VERIFY", "VOL"};

// The two ends differ: separators go from the front, but just blanks and tabs from the end. ",; A=
// " becomes "A=", and text of separators alone becomes empty.
std::string trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t,;=");
  if (a == std::string::npos) return {};
  std::size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

bool has_wildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Keeps the separator, so that a found name can be joined straight on: "C:\DOS\A.TXT" gives
// "C:\DOS\" and "A:X" gives "A:". A bare name gives an empty string.
std::string folder_part(const std::string& path) {
  std::size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string name_part(const std::string& path) {
  std::size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A folder's name with a file pattern after it.
std::string within(const std::string& folder, const std::string& pattern) {
  // After a colon no separator is added, as it would turn a drive's current folder into its root:
  // "A:" gives "A:*.*", while "SUB" gives "SUB\*.*".
  bool ends_in_separator = !folder.empty() && (folder.back() == '\\' || folder.back() == '/' || folder.back() == ':');
  return folder + (ends_in_separator ? "" : "\\") + pattern;
}

// A name's 8.3 parts.
std::pair<std::string, std::string> parts_of(const std::string& name) {
  std::size_t dot = name.find('.');
  // The two folder entries are kept whole; splitting at their dot would leave an empty base.
  if (dot == std::string::npos || name == "." || name == "..") return {name, ""};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// REN's and COPY's wildcard target: "?" keeps the character in its place,
// "*" the rest of the part.
std::string apply_template(const std::string& name, const std::string& pattern) {
  // Base and extension are matched separately: "REPORT.TXT" under "A?*.BAK" takes A, then E from
  // the second place, then PORT from the third on, giving "AEPORT.BAK".
  auto [base, ext] = parts_of(name);
  auto [tbase, text] = parts_of(pattern);
  auto one = [](const std::string& part, const std::string& t) {
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '*') {
        // The star ends its part, so whatever the pattern has after it is ignored.
        if (i < part.size()) out += part.substr(i);
        break;
      }
      if (t[i] == '?') {
        if (i < part.size()) out.push_back(part[i]);
      } else {
        out.push_back(t[i]);
      }
    }
    return out;
  };
  std::string b = one(base, tbase), e = one(ext, text);
  // An empty extension takes its dot away with it.
  return e.empty() ? b : b + "." + e;
}

bool all_wild(const std::string& name) {
  auto [base, ext] = parts_of(name);
  auto wild = [](const std::string& p) {
    return p == "*" || (!p.empty() && p.find_first_not_of('?') == std::string::npos);
  };
  return wild(base) && (wild(ext));
}

std::string number(unsigned long n, int width) {
  char buf[32];
  // Right-aligned with spaces; a number wider than the field is printed whole, not cut.
  std::snprintf(buf, sizeof buf, "%*lu", width, n);
  return buf;
}

}  // namespace

bool Interpreter::is_internal(const std::string& name) {
  return std::any_of(internal_names.begin(), internal_names.end(), [&](const char* n) { return name == n; });
}

// Gathers every match before returning, so the caller may delete, rename or create files without
// disturbing a search in progress. A pattern that matches nothing gives an empty list.
std::vector<Interpreter::Found> Interpreter::find(Dos& m, const std::string& pattern, word attributes) {
  std::vector<Found> found;
  // Must come before the search, which leaves each match in the transfer area, from where the
  // fields below are read.
  dos_set_transfer_area(m, {psp_, transfer_area});
  for (DosResult<word> r = dos_find_first(m, psp_, put_name(m, pattern), attributes); !r.failed();
       r = dos_find_next(m)) {
    Memory& mem = m.memory();
    Found f;
    f.attributes = mem.read_byte(psp_, transfer_area + 0x15);
    f.time = mem.read_word(psp_, transfer_area + 0x16);
    f.date = mem.read_word(psp_, transfer_area + 0x18);
    // The size comes as two words, low one first: 0x1234 and 0x0001 make 0x11234.
    f.size = mem.read_word(psp_, transfer_area + 0x1A) | dword{mem.read_word(psp_, transfer_area + 0x1C)} << 16;
    // Thirteen bytes hold the longest 8.3 name: eight, a dot, three and the closing zero.
    std::optional<std::vector<byte>> name = mem.read_asciz(psp_, transfer_area + 0x1E, 13);
    if (name) f.name.assign(name->begin(), name->end());
    found.push_back(std::move(f));
  }
  return found;
}

bool Interpreter::names_folder(Dos& m, const std::string& name) {
  DosResult<DosPath> folder = parse_dos_folder(bytes_of(name), current_folders(m));
  if (folder.failed()) return false;
  // The root has no entry of its own whose attributes could be asked for, so a path without
  // components is a folder straight away.
  if (folder.value().components.empty()) return true;
  DosResult<word> a = dos_get_attributes(m, psp_, put_name(m, name));
  return !a.failed() && (a.value() & folder_bit);
}

bool Interpreter::confirm(Dos& m, const std::string& question) {
  for (;;) {
    say(m, question);
    std::optional<std::string> answer = read_line(m);
    // The end of input or a break counts as no, so a deletion does not go ahead unanswered.
    if (!answer || broken_) return false;
    std::string a = upper(trim(*answer));
    if (a == "Y") return true;
    // Anything but a lone Y or N, "YES" included, asks the question again.
    if (a == "N") return false;
  }
}

void Interpreter::pause(Dos& m) {
  say(m, "Strike a key when ready . . . ");
  if (read_breaks(m, [&] { dos_character_input(m); })) {
    broken_ = true;  // "^C" is shown, and a batch file asks whether it ends
    return;
  }
  say(m, "\r\n");
}

void Interpreter::show_prompt(Dos& m) {
  // Without a PROMPT variable the prompt is the drive letter and ">", as in "C>".
  std::string prompt = variable(m, "PROMPT").value_or("$n$g");
  std::string out;
  for (std::size_t i = 0; i < prompt.size(); ++i) {
    // A dollar sign at the very end has no code after it and is shown as itself.
    if (prompt[i] != '$' || i + 1 >= prompt.size()) {
      out.push_back(prompt[i]);
      continue;
    }
    // Steps over the code letter as well, and takes it in either case.
    char code = static_cast<char>(std::tolower(static_cast<unsigned char>(prompt[++i])));
    LocalTime t = dos_date_and_time(m);
    char buf[32];
    switch (code) {
      case 'p': out += full_dos_name(m.drive(m.current_drive)->current()); break;
      case 'g': out += '>'; break;
      case 'l': out += '<'; break;
      case 'b': out += '|'; break;
      case 'q': out += '='; break;
      case '$': out += '$'; break;
      case 'n': out += drive_letter(m.current_drive); break;
      // Steps back, blanks the character there and steps back again, which rubs out the one before
      // it.
      case 'h': out += "\b \b"; break;
      case 'e': out += '\x1b'; break;
      case '_': out += "\r\n"; break;
      case 'v': out += "MS-DOS Version 3.30"; break;
      case 't':
        std::snprintf(buf, sizeof buf, "%2d:%02d:%02d.%02d", t.hour, t.minute, t.second, t.hundredths);
        out += buf;
        break;
      case 'd': {
        static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        std::snprintf(buf, sizeof buf, "%s %02d-%02d-%04d", days[t.weekday % 7], t.month, t.day, t.year);
        out += buf;
        break;
      }
      default: break;  // an unknown code shows nothing
    }
  }
  say(m, out);
}

// The command word must be in upper case. `args` is the rest of the line as typed, for commands
// such as ECHO and SET to which blanks matter; `a` is the trimmed copy the simpler ones use. A
// word that matches no branch does nothing.
Interpreter::Next Interpreter::internal(Dos& m, const std::string& command, const std::string& args) {
  std::string a = trim(args);
  std::string a_upper = upper(a);
  if (command == "REM") return Next::more;
  if (command == "ECHO") {
    // The text is what follows the one character after the word (a blank,
    // or the dot of ECHO.), blanks and all, as MS-DOS's ECHO prints it.
    if (!args.empty() && args[0] == '.') {
      // Tested first, so "ECHO.ON" prints ON instead of switching echo, and "ECHO." prints an
      // empty line.
      say(m, args.substr(1) + "\r\n");
    } else if (a.empty()) {
      say(m, echo_ ? "ECHO is on\r\n" : "ECHO is off\r\n");
    } else if (a_upper == "ON" || a_upper == "OFF") {
      echo_ = a_upper == "ON";
    } else {
      // Drops the one separator and keeps the rest: two blanks before "hi" print as one blank and
      // "hi".
      say(m, args.substr(1) + "\r\n");
    }
    return Next::more;
  }
  // A permanent interpreter ignores EXIT, as there is nothing to go back to.
  if (command == "EXIT") return permanent_ ? Next::more : Next::end;
  if (command == "CALL") {
    std::string t = trim(args);
    // A slash also ends the name, so in "CALL X/Y" the program is X and "/Y" stays with its
    // arguments.
    std::size_t end = t.find_first_of(" \t,;=/");
    std::string name = t.substr(0, end);
    if (name.empty()) return Next::more;
    // An internal command goes round through dispatch with its whole text; anything else is run as
    // an external one.
    if (is_internal(upper(name))) return dispatch(m, t);
    return run_external(m, name, end == std::string::npos ? std::string() : t.substr(end), true);
  }
  if (command == "SHIFT") {
    // Counts on the innermost batch file; typed at the prompt, SHIFT has no batch file to act on
    // and does nothing.
    if (!batches_.empty()) ++batches_.back().shift;
    return Next::more;
  }
  if (command == "GOTO") {
    go_to(m, a);
    return Next::more;
  }
  if (command == "PAUSE") {
    pause(m);
    return Next::more;
  }
  if (command == "IF") return if_command(m, args);
  if (command == "FOR") return for_command(m, args);
  if (command == "SET") {
    set(m, args);
    return Next::more;
  }
  if (command == "PATH") {
    if (a.empty()) {
      std::optional<std::string> path = variable(m, "PATH");
      say(m, path ? "PATH=" + *path + "\r\n" : "No Path\r\n");
    } else if (!set_variable(m, "PATH", a == ";" ? std::string() : a_upper)) {
      say(m, "Out of environment space\r\n");
    }
    return Next::more;
  }
  if (command == "PROMPT") {
    if (!set_variable(m, "PROMPT", a)) say(m, "Out of environment space\r\n");
    return Next::more;
  }
  if (command == "VER") {
    say(m, "\r\nMS-DOS Version 3.30\r\n");
    return Next::more;
  }
  if (command == "VOL") {
    say(m, "\r\n Volume in drive C has no label\r\n");
    return Next::more;
  }
  if (command == "VERIFY" || command == "BREAK") {
    bool verify = command == "VERIFY";
    if (a.empty()) {
      // A first argument of 0 asks for the break state, and 1 below sets it. A query that gives no
      // value shows as off.
      bool on = verify ? dos_verify(m) : dos_break_checking(m, 0, false).value_or(false);
      say(m, command + (on ? " is on\r\n" : " is off\r\n"));
    } else if (a_upper == "ON" || a_upper == "OFF") {
      if (verify) {
        dos_set_verify(m, a_upper == "ON");
      } else {
        dos_break_checking(m, 1, a_upper == "ON");
      }
    } else {
      say(m, "Must specify ON or OFF\r\n");
    }
    return Next::more;
  }
  if (command == "CLS") {
    // Bit 7 of the device information marks a character device. With ANSI.SYS loaded, or with
    // output going to a file, the escape sequence is written; otherwise the screen is cleared
    // through the BIOS.
    if (m.ansi_sys_loaded || !(dos_device_information(m, handle::standard_output).value() & 0x80)) {
      say(m, "\x1b[2J");
    } else {
      VideoState v = bios_video_state(m);
      // A scroll by 0 lines blanks the whole window. It leaves the cursor alone, hence the
      // separate call after it.
      bios_scroll(m, Scroll::up, 0, 0x07, {0, 0, static_cast<byte>(v.rows - 1), static_cast<byte>(v.columns - 1)});
      bios_set_cursor(m, v.page, 0, 0);
    }
    return Next::more;
  }
  if (command == "CTTY") {
    DosResult<word> h = dos_open(m, psp_, put_name(m, a), read_write);
    // An ordinary file may open just as well, so bit 7 is tested too; a file is closed again and
    // refused.
    bool device = !h.failed() && (dos_device_information(m, h.value()).value() & 0x80);
    if (!device) {
      if (!h.failed()) dos_close(m, h.value());
      say(m, "Invalid device\r\n");
      return Next::more;
    }
    for (word target : {handle::standard_input, handle::standard_output, handle::standard_error})
      dos_force_duplicate(m, h.value(), target);
    // The three standard handles now refer to the device by themselves, so the handle it was
    // opened on is given up.
    dos_close(m, h.value());
    return Next::more;
  }
  if (command == "CD" || command == "CHDIR" || command == "MD" || command == "MKDIR" || command == "RD" ||
      command == "RMDIR") {
    folder_command(m, command, a);
    return Next::more;
  }
  // The words below exclude one another, so at most one of these commands runs before the common
  // return.
  if (command == "DIR") dir(m, args);
  if (command == "COPY") copy(m, args);
  if (command == "DEL" || command == "ERASE") del(m, a);
  if (command == "REN" || command == "RENAME") ren(m, a);
  if (command == "TYPE") type(m, a);
  if (command == "DATE") date(m, a);
  if (command == "TIME") time(m, a);
  return Next::more;
}

void Interpreter::folder_command(Dos& m, const std::string& command, const std::string& a) {
  if (command == "CD" || command == "CHDIR") {
    // Two characters ending in a colon are a drive and ask for its current folder; nothing is
    // changed in that case.
    if (a.empty() || (a.size() == 2 && a[1] == ':')) {
      // CD alone, or a drive alone: that drive's current directory.
      std::optional<byte> drive = a.empty() ? std::optional<byte>(m.current_drive) : named_drive(bytes_of(a));
      // A letter may be well formed and still have no drive behind it, so both are tested before
      // the drive is used.
      if (drive && m.drive(*drive)) {
        say(m, full_dos_name(m.drive(*drive)->current()) + "\r\n");
      } else {
        say(m, "Invalid drive specification\r\n");
      }
    } else if (dos_change_directory(m, psp_, put_name(m, a)).failed()) {
      say(m, "Invalid directory\r\n");
    }
    return;
  }
  // Reached by MD and RD, which both need a name.
  if (a.empty()) {
    say(m, "Required parameter missing\r\n");
  } else if (command == "MD" || command == "MKDIR") {
    if (dos_make_directory(m, psp_, put_name(m, a)).failed()) say(m, "Unable to create directory\r\n");
  } else if (dos_remove_directory(m, psp_, put_name(m, a)).failed()) {
    say(m, "Invalid path, not directory,\r\nor directory not empty\r\n");
  }
}

void Interpreter::set(Dos& m, const std::string& args) {
  // Skips the leading blanks alone. Those around "=" belong to the name and the value: "SET A = B"
  // passes "A " and " B" on.
  std::size_t from = args.find_first_not_of(" \t");
  if (from == std::string::npos) {
    for (const std::string& t : variables(m)) say(m, t + "\r\n");
    return;
  }
  std::string text = args.substr(from);
  std::size_t eq = text.find('=');
  // A name is required but a value is not: "=X" is an error, while "A=" passes an empty value.
  if (eq == std::string::npos || eq == 0) {
    say(m, "Syntax error\r\n");
    return;
  }
  if (!set_variable(m, text.substr(0, eq), text.substr(eq + 1))) say(m, "Out of environment space\r\n");
}

void Interpreter::go_to(Dos& m, const std::string& target) {
  // GOTO means something only inside a batch file; at the prompt it is ignored.
  if (batches_.empty()) return;
  std::string label = target;
  if (!label.empty() && label[0] == ':') label.erase(0, 1);
  // Reduced in the same way as the labels in the file, so that the two can be compared:
  // "longlabel1" becomes "LONGLABE", and labels that agree in eight characters are one label.
  label = upper(label.substr(0, label.find_first_of(" \t,;=")).substr(0, 8));
  // Used just before the loop: next_line may take the batch file off the stack, and the reference
  // would then point at nothing.
  Batch& b = batches_.back();
  // From the file's start, the first line ":label" (its first 8 characters).
  b.position = 0;
  for (;;) {
    bool from_batch = false;
    std::size_t depth = batches_.size();
    std::optional<std::string> line = next_line(m, from_batch);
    if (!from_batch && batches_.size() == depth) return;  // Ctrl-C, or the budget spent: nothing was read
    // The file ran out before the label turned up, and its batch file may already be off the
    // stack.
    if (batches_.size() < depth || !line) {
      say(m, "Label not found\r\n");
      return;
    }
    std::string l = trim(*line);
    if (!l.empty() && l[0] == ':') {
      std::string name = upper(l.substr(1));
      name = name.substr(0, name.find_first_of(" \t,;=")).substr(0, 8);
      // The label's own line has been read by now, so the batch file goes on with the line after
      // it.
      if (name == label) return;
    }
  }
}

Interpreter::Next Interpreter::if_command(Dos& m, const std::string& args) {
  std::string rest = trim(args);
  // Cuts the next word off `rest` and trims the separators before what follows, so that repeated
  // calls walk along the line.
  auto take_word = [&]() {
    std::size_t end = rest.find_first_of(" \t,;=");
    std::string w = rest.substr(0, end);
    rest = end == std::string::npos ? std::string() : trim(rest.substr(end));
    return w;
  };
  bool negate = false;
  // The blank is part of the test, so a comparison such as "NOTE==X" is not taken for a negation.
  if (upper(rest.substr(0, 4)) == "NOT " || upper(rest.substr(0, 4)) == "NOT\t") {
    negate = true;
    rest = trim(rest.substr(4));
  }
  bool holds = false;
  std::string first = upper(rest.substr(0, rest.find_first_of(" \t")));
  if (first == "ERRORLEVEL") {
    take_word();
    std::string n = take_word();
    if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) {
      say(m, "Syntax error\r\n");
      return Next::more;
    }
    // Holds from the number upwards: with an error level of 5, "ERRORLEVEL 3" is true. Cutting to
    // five digits keeps std::stoul from throwing on an overlong number.
    holds = errorlevel_ >= std::stoul(n.substr(0, 5));
  } else if (first == "EXIST") {
    take_word();
    std::string name = take_word();
    // The search is made with no attribute bits, so it does not ask for folders.
    holds = !name.empty() && !find(m, name, 0).empty();
  } else {
    std::size_t eq = rest.find("==");
    if (eq == std::string::npos) {
      say(m, "Syntax error\r\n");
      return Next::more;
    }
    // The left side is everything before "==", trimmed; the right side is a single word, ended by
    // a blank or separator.
    std::string left = trim(rest.substr(0, eq));
    std::string right_and_command = rest.substr(eq + 2);
    std::size_t start = right_and_command.find_first_not_of(" \t");
    std::string after = start == std::string::npos ? std::string() : right_and_command.substr(start);
    std::size_t end = after.find_first_of(" \t,;=");
    std::string right = after.substr(0, end);
    rest = end == std::string::npos ? std::string() : trim(after.substr(end));
    // Case counts here: "A==a" does not hold.
    holds = left == right;
  }
  // A missing command is an error whether or not the condition holds.
  if (rest.empty()) {
    say(m, "Syntax error\r\n");
    return Next::more;
  }
  // One test for both forms: the command is skipped when a plain condition fails or a negated one
  // holds.
  if (holds == negate) return Next::more;
  return dispatch(m, rest);
}

// Runs nothing itself. It checks the form, lists the items, makes one command for each and puts
// them at the front of pending_ for the interpreter to take up.
Interpreter::Next Interpreter::for_command(Dos& m, const std::string& args) {
  // FOR %V IN (set) DO command
  std::string rest = trim(args);
  std::size_t open = rest.find('('), close = rest.find(')');
  std::vector<std::string> head = words(rest.substr(0, open == std::string::npos ? rest.size() : open));
  // Two words are wanted before the bracket: a percent sign with a single character, and IN.
  if (head.size() != 2 || head[0].size() != 2 || head[0][0] != '%' || upper(head[1]) != "IN" ||
      open == std::string::npos || close == std::string::npos || close < open) {
    say(m, "Syntax error\r\n");
    return Next::more;
  }
  std::string after = trim(rest.substr(close + 1));
  // DO must end at a separator, so a word such as "DOS" does not pass for it.
  if (upper(after.substr(0, 2)) != "DO" || (after.size() > 2 && !is_separator(after[2]))) {
    say(m, "Syntax error\r\n");
    return Next::more;
  }
  std::string body = trim(after.substr(2));
  if (upper(body.substr(0, 3)) == "FOR" && (body.size() == 3 || is_separator(body[3]))) {
    say(m, "FOR cannot be nested\r\n");
    return Next::more;
  }
  std::vector<std::string> items;
  for (const std::string& item : words(rest.substr(open + 1, close - open - 1))) {
    // A plain word is taken as it stands, whether or not such a file exists; a pattern that
    // matches nothing adds no item.
    if (!has_wildcards(item)) {
      items.push_back(item);
      continue;
    }
    // The search returns bare names, so the pattern's folder is put back in front.
    for (const Found& f : find(m, item, 0)) items.push_back(folder_part(item) + f.name);
  }
  std::vector<Command> expanded;
  for (const std::string& item : items) {
    std::string text;
    for (std::size_t i = 0; i < body.size(); ++i) {
      // Replaces every occurrence in the command, with case counting: %a is not %A. The item goes
      // straight to the output, so a percent sign inside it is not expanded again.
      if (body[i] == '%' && i + 1 < body.size() && body[i + 1] == head[0][1]) {
        text += item;
        ++i;
      } else {
        text.push_back(body[i]);
      }
    }
    // Starts from the running command, so that its redirections carry over to each copy.
    Command c = running_command_;
    c.text = text;
    c.remove_after.clear();
    // One output for all of them: the first makes it, the others add to it.
    if (!expanded.empty() && !c.output.empty()) c.append = true;
    expanded.push_back(std::move(c));
  }
  // Placed as a block in list order: "FOR %V IN (A B) DO TYPE %V" leaves TYPE A, then TYPE B,
  // ahead of what was waiting.
  pending_.insert(pending_.begin(), expanded.begin(), expanded.end());
  return Next::more;
}

void Interpreter::type(Dos& m, const std::string& a) {
  if (a.empty()) {
    say(m, "Required parameter missing\r\n");
    return;
  }
  DosResult<word> h = dos_open(m, psp_, put_name(m, a), read_only);
  if (h.failed()) {
    say(m, "File not found\r\n");
    return;
  }
  // Copies the file through the shared buffer, a block at a time, until its end, an error or an
  // interruption.
  while (!interrupted(m)) {
    DosResult<word> got = dos_read(m, h.value(), psp_, command_com::buffer, data_size);
    if (got.failed() || got.value() == 0) break;
    std::vector<byte> data = m.memory().read_bytes(psp_, command_com::buffer, got.value());
    // A Ctrl-Z ends the text: the bytes before it in the block are shown and the rest of the file
    // is not read.
    auto end = std::find(data.begin(), data.end(), ctrl_z);
    write_standard_output(m, std::vector<byte>(data.begin(), end));
    if (end != data.end()) break;
  }
  dos_close(m, h.value());
}

void Interpreter::del(Dos& m, const std::string& a) {
  if (a.empty()) {
    say(m, "Required parameter missing\r\n");
    return;
  }
  // Only the first word counts; anything after a separator is ignored.
  std::string pattern = a.substr(0, a.find_first_of(" \t,;="));
  // A folder's name stands for all the files in it, which also brings it under the question below.
  if (names_folder(m, pattern)) pattern = within(pattern, "*.*");
  // Asked before the search, so the question appears even when there turns out to be nothing to
  // delete.
  if (all_wild(name_part(pattern)) && !confirm(m, "Are you sure (Y/N)? ")) return;
  std::vector<Found> found = find(m, pattern, 0);
  if (found.empty()) {
    say(m, "File not found\r\n");
    return;
  }
  // Read-only files are left, as MS-DOS's DEL leaves them; it says so when
  // nothing could go.
  bool deleted = false;
  for (const Found& f : found) {
    // Leaves without a message; the files deleted so far stay deleted.
    if (interrupted(m)) return;
    if (!dos_delete(m, psp_, put_name(m, folder_part(pattern) + f.name)).failed()) deleted = true;
  }
  if (!deleted) say(m, "Access denied\r\n");
}

void Interpreter::ren(Dos& m, const std::string& a) {
  std::vector<std::string> w = words(a);
  // The new name may carry no drive or folder, since the file stays in the folder it is in.
  if (w.size() != 2 || w[1].find_first_of("\\:") != std::string::npos) {
    say(m, w.size() != 2 ? "Invalid number of parameters\r\n" : "Invalid parameter\r\n");
    return;
  }
  std::vector<Found> found = find(m, w[0], 0);
  // Finding nothing counts as a failure, and one message at the end covers whatever number of
  // files failed.
  bool failed = found.empty();
  for (const Found& f : found) {
    std::string folder = folder_part(w[0]);
    put_name(m, folder + f.name);
    // The last argument selects the second name's place. dos_rename needs both names in memory at
    // once, and a single place would lose the first.
    put_name(m, folder + apply_template(f.name, upper(w[1])), true);
    if (dos_rename(m, psp_, command_com::program_name, psp_, command_com::second_name).failed()) failed = true;
  }
  if (failed) say(m, "Duplicate file name or File not found\r\n");
}

void Interpreter::dir(Dos& m, const std::string& args) {
  bool wide = false, paged = false;
  std::string pattern;
  for (const std::string& w : words(args)) {
    std::string u = upper(w);
    // Switches may come with a name, as in "DIR*.TXT/W".
    std::size_t slash = u.find('/');
    // The first word that does not begin with a slash gives the pattern, up to its own first
    // slash; later names are ignored.
    if (slash != 0 && pattern.empty()) pattern = w.substr(0, slash);
    // Walks from slash to slash, so "A.TXT/W/P" sets both switches. Without a slash the position
    // is npos and the loop does not start.
    for (std::size_t i = slash; i != std::string::npos; i = u.find('/', i + 1)) {
      if (i + 1 < u.size() && u[i + 1] == 'W') wide = true;
      if (i + 1 < u.size() && u[i + 1] == 'P') paged = true;
    }
  }
  if (pattern.empty()) pattern = "*.*";
  // A folder or a bare drive lists everything in it: "SUB" becomes "SUB\*.*" and "A:" becomes
  // "A:*.*".
  if (names_folder(m, pattern) || pattern.back() == ':') {
    pattern = within(pattern, "*.*");
  } else if (name_part(pattern).find('.') == std::string::npos) {
    pattern += ".*";  // a name alone matches any extension
  }
  // The folder it lists, as a full path.
  std::string folder = folder_part(pattern);
  std::string folder_name = folder;
  // Drops the closing separator for the parser, except where it is the root's own: "C:\DOS\" loses
  // it, while "C:\" and a lone separator keep it.
  if (folder_name.size() > 1 && folder_name.back() == '\\' && folder_name[folder_name.size() - 2] != ':')
    folder_name.pop_back();
  // Tested before the path is parsed, so that a missing drive gets its own message and not the one
  // about the directory.
  if (std::optional<byte> drive = named_drive(bytes_of(pattern)); drive && !m.drive(*drive)) {
    say(m, "Invalid drive specification\r\n");
    return;
  }
  CurrentFolders currents = current_folders(m);
  // With no folder in the pattern, the listing is of the current drive's current folder.
  DosResult<DosPath> resolved = folder_name.empty() ? DosResult<DosPath>(*currents.of[currents.drive])
                                                   : parse_dos_folder(bytes_of(folder_name), currents);
  if (resolved.failed()) {
    say(m, "Invalid directory\r\n");
    return;
  }
  const std::string shown_folder = full_dos_name(resolved.value());
  // A drive with no disk: the question, and nothing listed.
  Drive& drive = drive_of(m, resolved.value());
  if (!drive.ready()) return;
  const std::string label = drive.label();
  say(m, std::string("\r\n Volume in drive ") + drive_letter(resolved.value().drive) +
             (label.empty() ? " has no label" : " is " + label) + "\r\n Directory of  " + shown_folder + "\r\n\r\n");
  // The folder bit brings folders in beside the ordinary files, so the total at the end counts
  // them too.
  std::vector<Found> found = find(m, pattern, folder_bit);
  if (found.empty()) {
    say(m, "File not found\r\n");
    return;
  }
  int lines = 0;
  auto line_done = [&]() {
    // Lines are counted only with /P, and each 23rd waits for a key; after a break there is no
    // further pause.
    if (paged && ++lines % 23 == 0 && !broken_) pause(m);
  };
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (interrupted(m)) return;
    const Found& f = found[i];
    auto [base, ext] = parts_of(f.name);
    // Pads to eight and three places: "MAIN.C" becomes MAIN, five blanks, C and two blanks. The
    // minimum keeps the unsigned subtraction from wrapping on a longer part.
    std::string name = base + std::string(8 - std::min<std::size_t>(8, base.size()), ' ') + " " + ext +
                       std::string(3 - std::min<std::size_t>(3, ext.size()), ' ');
    if (wide) {
      // Five names to a row; the last name ends its row even when that is short.
      say(m, name + ((i % 5 == 4 || i + 1 == found.size()) ? "\r\n" : "    "));
      if (i % 5 == 4) line_done();
      continue;
    }
    char when[32];
    // Hours are the top five bits and minutes the next six: 0x6C20 is 13 and 33, shown as "
    // 1:33p". Hours 0 and 12 both show as 12.
    int hour = f.time >> 11, minute = (f.time >> 5) & 63;
    // The date word holds the years since 1980 above bit 8, then four bits of month and five of
    // day: 0x0E71 is " 3-17-87".
    std::snprintf(when, sizeof when, "  %2d-%02d-%02d  %2d:%02d%c", (f.date >> 5) & 15, f.date & 31,
                  (1980 + (f.date >> 9)) % 100, hour % 12 == 0 ? 12 : hour % 12, minute, hour < 12 ? 'a' : 'p');
    say(m, name + ((f.attributes & folder_bit) ? std::string(" <DIR>   ") : number(f.size, 9)) + when + "\r\n");
    line_done();
  }
  // This call numbers drives from 1, whereas a parsed path numbers them from 0.
  std::optional<DiskSpace> space = dos_disk_space(m, static_cast<byte>(resolved.value().drive + 1));
  unsigned long free =
      space ? static_cast<unsigned long>(space->free_clusters) * space->sectors_per_cluster * space->bytes_per_sector
            : 0;
  say(m, number(found.size(), 9) + " File(s) " + number(free, 9) + " bytes free\r\n");
}

void Interpreter::copy(Dos& m, const std::string& args) {
  // COPY source[+source...] [destination]. /A: text, a source read up to
  // its first Ctrl-Z, a destination given one at its end; /B: every byte.
  // A switch applies to the name before it and to those after it, until
  // the next; a name with none is text when files are joined, else binary.
  enum class Mode { unset, text, binary };
  struct Item {
    std::string name;
    Mode mode;
  };
  std::string spaced;
  // Sets each plus sign apart, so that "A+B C" splits into the words A, +, B and C.
  for (char c : args) spaced += c == '+' ? std::string(" + ") : std::string(1, c);
  std::vector<Item> tokens;
  Mode current = Mode::unset;
  for (const std::string& w : words(spaced)) {
    std::string u = upper(w);
    std::size_t slash = u.find('/');
    // A word that starts with a slash is just a switch and adds no name.
    if (slash != 0) tokens.push_back({w.substr(0, slash), current});
    for (std::size_t i = slash; i != std::string::npos; i = u.find('/', i + 1)) {
      char s = i + 1 < u.size() ? u[i + 1] : 0;
      if (s != 'A' && s != 'B') continue;  // /V: the model's writes need no verifying
      current = s == 'A' ? Mode::text : Mode::binary;
      // Reaches back to the name just before the switch; `current` carries the choice on to later
      // names. In "X/B Y" both are binary.
      if (!tokens.empty() && tokens.back().name != "+") tokens.back().mode = current;
    }
  }
  std::vector<Item> sources;
  std::size_t i = 0;
  if (i < tokens.size() && tokens[i].name != "+") sources.push_back(tokens[i++]);
  // Takes a plus sign and a name together for each further source. The first name with no plus
  // sign before it is the destination, and anything after that is an error.
  while (i + 1 < tokens.size() && tokens[i].name == "+") {
    sources.push_back(tokens[i + 1]);
    i += 2;
  }
  Item destination = i < tokens.size() ? tokens[i++] : Item{std::string(), Mode::unset};
  if (sources.empty() || i < tokens.size()) {
    say(m, "Invalid number of parameters\r\n");
    return;
  }
  // A wildcard source into one file (not a folder, no wildcards of its
  // own) combines the files it names, as a join does.
  const std::string& d_name = destination.name;
  const bool combining = sources.size() == 1 && has_wildcards(sources[0].name) && !d_name.empty() &&
                         !has_wildcards(d_name) && !names_folder(m, d_name);
  const bool joining = sources.size() > 1 || combining;
  // A name without a switch depends on the kind of copy, which is why `joining` must be settled
  // before this is asked.
  auto is_text = [&](const Item& item) { return item.mode == Mode::text || (item.mode == Mode::unset && joining); };
  const bool text_out = is_text(destination);

  // Different spellings of one file must compare equal, so names are compared as full paths; a
  // name that cannot be parsed is just put in upper case.
  auto full_name = [&](const std::string& name) {
    std::vector<byte> n(name.begin(), name.end());
    DosResult<DosPath> p = parse_dos_name(n, current_folders(m));
    return p.failed() ? upper(name) : full_dos_name(p.value());
  };
  auto is_folder = [&](const std::string& name) { return names_folder(m, name); };
  // Appends `from` to the open handle `to`: not found when it cannot be
  // read, full when the drive took less than was written.
  enum class Appended { done, not_found, full };
  auto append = [&](const std::string& from, word to, bool as_text) {
    DosResult<word> h = dos_open(m, psp_, put_name(m, from), read_only);
    if (h.failed()) return Appended::not_found;
    Appended result = Appended::done;
    while (!interrupted(m)) {
      DosResult<word> got = dos_read(m, h.value(), psp_, command_com::buffer, data_size);
      if (got.failed() || got.value() == 0) break;
      word n = got.value();
      if (as_text) {
        std::vector<byte> data = m.memory().read_bytes(psp_, command_com::buffer, n);
        // Shortens the block to what comes before the first Ctrl-Z. The shorter count is still
        // written, and the test after the write then ends the loop.
        n = static_cast<word>(std::find(data.begin(), data.end(), ctrl_z) - data.begin());
      }
      DosResult<word> put = dos_write(m, to, psp_, command_com::buffer, n);
      // DOS reports a full disk as a short count and not as an error, so both are tested.
      if (put.failed() || put.value() < n) {
        result = Appended::full;
        break;
      }
      if (n < got.value()) break;
    }
    dos_close(m, h.value());
    return result;
  };
  // Borrows the shared buffer for its one byte, so it must wait until the last block has been
  // written.
  auto end_text = [&](word to) {
    m.memory().write_byte(psp_, command_com::buffer, ctrl_z);
    DosResult<word> put = dos_write(m, to, psp_, command_com::buffer, 1);
    return !put.failed() && put.value() == 1;
  };
  // A destination the drive had no room for: MS-DOS's message, and the part
  // written removed.
  // A device that failed says its error instead, as the critical error
  // handler shows it, and is no file to remove.
  auto out_of_room = [&](word out, const std::string& to) {
    dos_close(m, out);
    // Taking the error also clears it, so that it is not reported a second time.
    if (std::optional<CriticalError> device = std::exchange(m.critical_error, std::nullopt)) {
      say(m, device->message + "\r\n");
      return;
    }
    dos_delete(m, psp_, put_name(m, to));
    say(m, "Insufficient disk space\r\n");
  };

  unsigned long copied = 0;
  if (!joining) {
    std::string source = sources[0].name;
    const bool text_in = is_text(sources[0]);
    if (is_folder(source)) source = within(source, "*.*");
    std::vector<std::string> names;
    if (has_wildcards(source)) {
      // The list is complete before any file is created, so the copies made here are not picked up
      // as sources.
      for (const Found& f : find(m, source, 0)) names.push_back(folder_part(source) + f.name);
    } else {
      names.push_back(source);
    }
    const std::string& d = destination.name;
    const bool into_folder = !d.empty() && is_folder(d);
    for (const std::string& from : names) {
      if (interrupted(m)) break;
      // No destination means the same name in the current folder, a folder keeps the name, and
      // wildcards reshape it: X.TXT to "*.BAK" gives X.BAK. Otherwise the destination is used as
      // it stands.
      std::string to = d.empty()          ? name_part(from)
                       : into_folder      ? within(d, name_part(from))
                       : has_wildcards(d) ? folder_part(d) + apply_template(name_part(from), upper(name_part(d)))
                                          : d;
      // The source is opened before the destination is made: creating a file empties it, so a
      // missing source or a copy onto itself must be found out first.
      DosResult<word> in = dos_open(m, psp_, put_name(m, from), read_only);
      if (in.failed()) {
        say(m, "File not found - " + upper(from) + "\r\n");
        continue;
      }
      bool device = dos_device_information(m, in.value()).value() & 0x80;
      // A device is exempt, since it holds no contents that creating it could destroy.
      if (!device && full_name(from) == full_name(to)) {
        dos_close(m, in.value());
        say(m, "File cannot be copied onto itself\r\n");
        continue;
      }
      // Taken now, because this handle is closed and `append` opens the source on one of its own.
      DosResult<DosStamp> stamp = dos_file_stamp(m, in.value());
      dos_close(m, in.value());
      DosResult<word> out = dos_create(m, psp_, put_name(m, to), 0);
      if (out.failed()) {
        say(m, "File creation error\r\n");
        continue;
      }
      if (names.size() > 1) say(m, upper(from) + "\r\n");
      // A device is read as text, so a Ctrl-Z typed at the console ends it; a device has no length
      // to stop at.
      Appended done = append(from, out.value(), text_in || device);
      // The closing Ctrl-Z goes on text destinations alone, and a failure to write it is treated
      // like a full disk.
      if (done == Appended::full || (text_out && !interrupted(m) && !end_text(out.value()))) {
        out_of_room(out.value(), to);
        break;
      }
      if (interrupted(m)) {  // the copy stops where it was
        dos_close(m, out.value());
        return;
      }
      // Only a plain binary copy of a file keeps the source's date and time; in text mode the
      // contents may differ.
      if (!stamp.failed() && !text_in && !text_out && !device) dos_set_file_stamp(m, out.value(), stamp.value());
      dos_close(m, out.value());
      ++copied;
    }
    if (!broken_) say(m, number(copied, 9) + " File(s) copied\r\n");
    return;
  }

  // Joined: each source (its wildcards expanded) after the other, into the
  // destination, or added to the end of the first when there is none.
  std::vector<Item> names;
  for (const Item& s : sources) {
    if (!has_wildcards(s.name)) {
      names.push_back(s);
      continue;
    }
    // Each file found takes over the mode of the pattern that named it.
    for (const Found& f : find(m, s.name, 0)) names.push_back({folder_part(s.name) + f.name, s.mode});
  }
  std::string to = destination.name.empty() ? sources[0].name : destination.name;
  // When the result is also the first source, its contents must survive, so it is opened for
  // adding instead of being created.
  bool onto_first = !names.empty() && full_name(to) == full_name(names[0].name);
  DosResult<word> out =
      onto_first ? dos_open(m, psp_, put_name(m, to), read_write) : dos_create(m, psp_, put_name(m, to), 0);
  if (out.failed()) {
    say(m, onto_first ? "File not found - " + upper(to) + "\r\n" : "File creation error\r\n");
    say(m, number(0, 9) + " File(s) copied\r\n");
    return;
  }
  if (onto_first && !is_text(names[0])) {
    // Method 2 counts from the end of the file, so the next source follows its last byte.
    dos_seek(m, out.value(), 0, 2);
  } else if (onto_first) {
    // Its text ends at its first Ctrl-Z: what follows is written there.
    dword end = 0;
    for (bool more = true; more;) {
      DosResult<word> got = dos_read(m, out.value(), psp_, command_com::buffer, data_size);
      if (got.failed() || got.value() == 0) break;
      std::vector<byte> data = m.memory().read_bytes(psp_, command_com::buffer, got.value());
      auto z = std::find(data.begin(), data.end(), ctrl_z);
      // Without a Ctrl-Z in the block, `z` is its end and the whole length is added, so the sum is
      // the offset of the first mark across blocks, or the file's length if there is none.
      end += static_cast<dword>(z - data.begin());
      more = z == data.end();
    }
    dos_seek(m, out.value(), end, 0);
  }
  const std::string destination_name = full_name(to);
  // The first source is skipped when it is the destination, since its contents are already in
  // place.
  for (std::size_t n = onto_first ? 1 : 0; n < names.size() && !interrupted(m); ++n) {
    // The destination met again among the sources: what it held is gone
    // (the destination was made afresh, or is being added to), and reading
    // it would read back what this copy writes.
    if (full_name(names[n].name) == destination_name) {
      say(m, "Content of destination lost before copy\r\n");
      continue;
    }
    if (combining) say(m, upper(names[n].name) + "\r\n");
    Appended done = append(names[n].name, out.value(), is_text(names[n]));
    // A missing source is reported and passed over; the others are still joined.
    if (done == Appended::not_found) say(m, "File not found - " + upper(names[n].name) + "\r\n");
    if (done == Appended::full) {
      out_of_room(out.value(), to);
      // The count is 0 because the joined file was given up, however many sources had gone into
      // it.
      say(m, number(0, 9) + " File(s) copied\r\n");
      return;
    }
  }
  if (interrupted(m)) {
    dos_close(m, out.value());
    return;
  }
  // One mark for the whole result, written after the last source.
  if (text_out && !end_text(out.value())) {
    out_of_room(out.value(), to);
    say(m, number(0, 9) + " File(s) copied\r\n");
    return;
  }
  dos_close(m, out.value());
  // However many sources there were, one file was made.
  say(m, number(1, 9) + " File(s) copied\r\n");
}

void Interpreter::date(Dos& m, const std::string& a) {
  std::string given = a;
  // The current date is shown only when none was given on the command line.
  if (given.empty()) {
    LocalTime t = dos_date_and_time(m);
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    char buf[64];
    std::snprintf(buf, sizeof buf, "Current date is %s %02d-%02d-%04d\r\n", days[t.weekday % 7], t.month, t.day,
                  t.year);
    say(m, buf);
  }
  for (;;) {
    if (given.empty()) {
      say(m, "Enter new date (mm-dd-yy): ");
      std::optional<std::string> line = read_line(m);
      // An empty line keeps the date as it is, and so do the end of input and a break.
      if (!line || broken_ || trim(*line).empty()) return;
      given = trim(*line);
    }
    unsigned month = 0, day = 0, year = 0;
    char s1 = 0, s2 = 0;
    // Five conversions are needed, so "3-17" fails. The two separators need not be the same:
    // "3/17-87" is read as month 3, day 17, year 87.
    bool parsed = std::sscanf(given.c_str(), "%u%c%u%c%u", &month, &s1, &day, &s2, &year) == 5 &&
                  std::string("-/.").find(s1) != std::string::npos && std::string("-/.").find(s2) != std::string::npos;
    // Two-digit years turn at 80: 80 becomes 1980 and 79 becomes 2079.
    if (parsed && year < 100) year += year < 80 ? 2000 : 1900;
    // The host's clock is never changed: a valid date is taken and dropped.
    if (parsed && year <= 0xFFFF &&
        dos_date_valid(static_cast<word>(year), static_cast<byte>(month), static_cast<byte>(day)))
      return;
    say(m, "Invalid date\r\n");
    // Emptied so that the next round asks instead of testing the same text again.
    given.clear();
  }
}

void Interpreter::time(Dos& m, const std::string& a) {
  std::string given = a;
  if (given.empty()) {
    LocalTime t = dos_date_and_time(m);
    char buf[64];
    std::snprintf(buf, sizeof buf, "Current time is %2d:%02d:%02d.%02d\r\n", t.hour, t.minute, t.second, t.hundredths);
    say(m, buf);
  }
  for (;;) {
    if (given.empty()) {
      say(m, "Enter new time: ");
      std::optional<std::string> line = read_line(m);
      if (!line || broken_ || trim(*line).empty()) return;
      given = trim(*line);
    }
    unsigned hour = 0, minute = 0, second = 0, hundredths = 0;
    // Parts left out stay 0, so "9" is read as 9:00:00.00 and "14:30" as half past two.
    int n = std::sscanf(given.c_str(), "%u:%u:%u.%u", &hour, &minute, &second, &hundredths);
    // The limits come before the casts: 256 narrowed to a byte would become 0 and pass as a valid
    // hour. As with the date, a valid time is accepted and not kept.
    if (n >= 1 && hour < 256 && minute < 256 && second < 256 && hundredths < 256 &&
        dos_time_valid(static_cast<byte>(hour), static_cast<byte>(minute), static_cast<byte>(second),
                       static_cast<byte>(hundredths)))
      return;
    say(m, "Invalid time\r\n");
    given.clear();
  }
}

}  // namespace pc
