#include "pc/core/settings.h"

#include <cstdlib>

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

Settings Settings::from_environment() {
  Settings s;
  if (const char* v = std::getenv("PC_LPT1"); v && *v) s.lpt1 = v;
  if (const char* v = std::getenv("PC_DRIVE_C"); v && *v) s.drive_c = v;
  auto note = [&s](const char* name, const char* value) {
    if (s.invalid.empty()) s.invalid = std::string(name) + "=" + value;
  };
  if (const char* v = std::getenv("PC_INSTRUCTION_BUDGET"); v && *v && !parse_count(v, s.instruction_budget))
    note("PC_INSTRUCTION_BUDGET", v);
  if (const char* v = std::getenv("PC_DRIVE_C_CAPACITY"); v && *v && !parse_count(v, s.drive_c_capacity))
    note("PC_DRIVE_C_CAPACITY", v);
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
