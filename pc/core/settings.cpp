#include "pc/core/settings.h"

#include <cstdlib>
#include <string_view>

namespace pc {

bool parse_count(const std::string& text, std::uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  value = v;
  return true;
}

bool parse_switch(const std::string& text, bool& value) {
  if (text != "0" && text != "1") return false;
  value = text == "1";
  return true;
}

bool parse_cpu(const std::string& text, unsigned& cpu) {
  if (text == "8086") cpu = 8086;
  else if (text == "186" || text == "80186") cpu = 186;
  else if (text == "286" || text == "80286") cpu = 286;
  else return false;
  return true;
}

void parse_drive_root(const std::string& text, DriveSetting& drive) {
  constexpr std::string_view read_only = ":ro";
  bool ro = text.size() > read_only.size() && text.ends_with(read_only);
  drive.root = ro ? text.substr(0, text.size() - read_only.size()) : text;
  drive.read_only = ro;
}

bool parse_drive(const std::string& text, byte& index, DriveSetting& drive) {
  if (text.size() < 3 || text[1] != '=') return false;
  char letter = text[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return false;
  index = static_cast<byte>(letter - 'A');
  parse_drive_root(text.substr(2), drive);
  return !drive.root.empty();
}

Settings Settings::from_environment() {
  Settings s;
  if (const char* v = std::getenv("PC_LPT1"); v && *v) s.lpt1 = v;
  auto note = [&s](const std::string& name, const char* value) {
    if (s.invalid.empty()) s.invalid = name + "=" + value;
  };
  for (byte d = 0; d < drive_count; ++d) {
    std::string name = std::string("PC_DRIVE_") + drive_letter(d);
    if (const char* v = std::getenv(name.c_str()); v && *v) parse_drive_root(v, s.drives[d]);
    std::string capacity = name + "_CAPACITY";
    if (const char* v = std::getenv(capacity.c_str()); v && *v && !parse_count(v, s.drives[d].capacity))
      note(capacity, v);
  }
  if (const char* v = std::getenv("PC_INSTRUCTION_BUDGET"); v && *v && !parse_count(v, s.instruction_budget))
    note("PC_INSTRUCTION_BUDGET", v);
  if (const char* v = std::getenv("PC_PRINTER_TIMEOUT"); v && *v && !parse_count(v, s.printer_timeout_seconds))
    note("PC_PRINTER_TIMEOUT", v);
  if (const char* v = std::getenv("PC_STRICT_8086"); v && *v && !parse_switch(v, s.strict_8086))
    note("PC_STRICT_8086", v);
  if (const char* v = std::getenv("PC_CPU"); v && *v && !parse_cpu(v, s.cpu)) note("PC_CPU", v);
  if (const char* v = std::getenv("PC_TRACE"); v && *v && !parse_switch(v, s.trace)) note("PC_TRACE", v);
  if (const char* v = std::getenv("PC_ANSI_SYS"); v && *v && !parse_switch(v, s.ansi_sys)) note("PC_ANSI_SYS", v);
  return s;
}

}  // namespace pc
