#include "ecma48/functions.h"

#include <array>
#include <map>

namespace ecma48 {

namespace {

constexpr std::array<FunctionName, 32> c0 = {{
    {"NUL", "Null"}, {"SOH", "Start of Heading"}, {"STX", "Start of Text"}, {"ETX", "End of Text"},
    {"EOT", "End of Transmission"}, {"ENQ", "Enquiry"}, {"ACK", "Acknowledge"}, {"BEL", "Bell"},
    {"BS", "Backspace"}, {"HT", "Character Tabulation"}, {"LF", "Line Feed"}, {"VT", "Line Tabulation"},
    {"FF", "Form Feed"}, {"CR", "Carriage Return"}, {"SO", "Shift-Out"}, {"SI", "Shift-In"},
    {"DLE", "Data Link Escape"}, {"DC1", "Device Control One"}, {"DC2", "Device Control Two"},
    {"DC3", "Device Control Three"}, {"DC4", "Device Control Four"}, {"NAK", "Negative Acknowledge"},
    {"SYN", "Synchronous Idle"}, {"ETB", "End of Transmission Block"}, {"CAN", "Cancel"},
    {"EM", "End of Medium"}, {"SUB", "Substitute"}, {"ESC", "Escape"}, {"IS4", "Information Separator Four"},
    {"IS3", "Information Separator Three"}, {"IS2", "Information Separator Two"},
    {"IS1", "Information Separator One"},
}};

constexpr std::array<FunctionName, 32> c1 = {{
    {nullptr, nullptr}, {nullptr, nullptr}, {"BPH", "Break Permitted Here"}, {"NBH", "No Break Here"},
    {nullptr, nullptr}, {"NEL", "Next Line"}, {"SSA", "Start of Selected Area"}, {"ESA", "End of Selected Area"},
    {"HTS", "Character Tabulation Set"}, {"HTJ", "Character Tabulation with Justification"},
    {"VTS", "Line Tabulation Set"}, {"PLD", "Partial Line Forward"}, {"PLU", "Partial Line Backward"},
    {"RI", "Reverse Line Feed"}, {"SS2", "Single-Shift Two"}, {"SS3", "Single-Shift Three"},
    {"DCS", "Device Control String"}, {"PU1", "Private Use One"}, {"PU2", "Private Use Two"},
    {"STS", "Set Transmit State"}, {"CCH", "Cancel Character"}, {"MW", "Message Waiting"},
    {"SPA", "Start of Guarded Area"}, {"EPA", "End of Guarded Area"}, {"SOS", "Start of String"},
    {nullptr, nullptr}, {"SCI", "Single Character Introducer"}, {"CSI", "Control Sequence Introducer"},
    {"ST", "String Terminator"}, {"OSC", "Operating System Command"}, {"PM", "Privacy Message"},
    {"APC", "Application Program Command"},
}};

// Final bytes 40h-6Fh without intermediate.
constexpr std::array<FunctionName, 48> plain_finals = {{
    {"ICH", "Insert Character"}, {"CUU", "Cursor Up"}, {"CUD", "Cursor Down"}, {"CUF", "Cursor Right"},
    {"CUB", "Cursor Left"}, {"CNL", "Cursor Next Line"}, {"CPL", "Cursor Preceding Line"},
    {"CHA", "Cursor Character Absolute"}, {"CUP", "Cursor Position"}, {"CHT", "Cursor Forward Tabulation"},
    {"ED", "Erase in Page"}, {"EL", "Erase in Line"}, {"IL", "Insert Line"}, {"DL", "Delete Line"},
    {"EF", "Erase in Field"}, {"EA", "Erase in Area"}, {"DCH", "Delete Character"}, {"SEE", "Select Editing Extent"},
    {"CPR", "Active Position Report"}, {"SU", "Scroll Up"}, {"SD", "Scroll Down"}, {"NP", "Next Page"},
    {"PP", "Preceding Page"}, {"CTC", "Cursor Tabulation Control"}, {"ECH", "Erase Character"},
    {"CVT", "Cursor Line Tabulation"}, {"CBT", "Cursor Backward Tabulation"}, {"SRS", "Start Reversed String"},
    {"PTX", "Parallel Texts"}, {"SDS", "Start Directed String"}, {"SIMD", "Select Implicit Movement Direction"},
    {nullptr, nullptr}, {"HPA", "Character Position Absolute"}, {"HPR", "Character Position Forward"},
    {"REP", "Repeat"}, {"DA", "Device Attributes"}, {"VPA", "Line Position Absolute"},
    {"VPR", "Line Position Forward"}, {"HVP", "Character and Line Position"}, {"TBC", "Tabulation Clear"},
    {"SM", "Set Mode"}, {"MC", "Media Copy"}, {"HPB", "Character Position Backward"},
    {"VPB", "Line Position Backward"}, {"RM", "Reset Mode"}, {"SGR", "Select Graphic Rendition"},
    {"DSR", "Device Status Report"}, {"DAQ", "Define Area Qualification"},
}};

// Final bytes 40h-6Bh after the intermediate 20h.
constexpr std::array<FunctionName, 44> space_finals = {{
    {"SL", "Scroll Left"}, {"SR", "Scroll Right"}, {"GSM", "Graphic Size Modification"},
    {"GSS", "Graphic Size Selection"}, {"FNT", "Font Selection"}, {"TSS", "Thin Space Specification"},
    {"JFY", "Justify"}, {"SPI", "Spacing Increment"}, {"QUAD", "Quad"}, {"SSU", "Select Size Unit"},
    {"PFS", "Page Format Selection"}, {"SHS", "Select Character Spacing"}, {"SVS", "Select Line Spacing"},
    {"IGS", "Identify Graphic Subrepertoire"}, {nullptr, nullptr}, {"IDCS", "Identify Device Control String"},
    {"PPA", "Page Position Absolute"}, {"PPR", "Page Position Forward"}, {"PPB", "Page Position Backward"},
    {"SPD", "Select Presentation Directions"}, {"DTA", "Dimension Text Area"}, {"SHL", "Set Line Home"},
    {"SLL", "Set Line Limit"}, {"FNK", "Function Key"}, {"SPQR", "Select Print Quality and Rapidity"},
    {"SEF", "Sheet Eject and Feed"}, {"PEC", "Presentation Expand or Contract"}, {"SSW", "Set Space Width"},
    {"SACS", "Set Additional Character Separation"}, {"SAPV", "Select Alternative Presentation Variants"},
    {"STAB", "Selective Tabulation"}, {"GCC", "Graphic Character Combination"}, {"TATE", "Tabulation Aligned Trailing Edge"},
    {"TALE", "Tabulation Aligned Leading Edge"}, {"TAC", "Tabulation Aligned Centred"},
    {"TCC", "Tabulation Centred on Character"}, {"TSR", "Tabulation Stop Remove"}, {"SCO", "Select Character Orientation"},
    {"SRCS", "Set Reduced Character Separation"}, {"SCS", "Set Character Spacing"}, {"SLS", "Set Line Spacing"},
    {"SPH", "Set Page Home"}, {"SPL", "Set Page Limit"}, {"SCP", "Select Character Path"},
}};

std::string number(unsigned v) { return std::to_string(v); }

// "value: meaning" from a table of the standard's values, or "value: (not defined)".
std::string selective(std::optional<unsigned> p, unsigned standard_default,
                      const std::map<unsigned, const char*>& values) {
  unsigned v = p.value_or(standard_default);
  auto it = values.find(v);
  std::string text = number(v) + (p ? "" : " (the default)") + ": ";
  return text + (it != values.end() ? it->second : "not defined by the standard");
}

std::string position(const char* what, std::optional<unsigned> p) {
  if (!p) return std::string(what) + " 1 (the default)";
  return std::string(what) + " " + number(*p);
}

const std::map<unsigned, const char*> size_units = {
    {0, "the character, as set by SHS and SVS"},
    {1, "the millimetre"},
    {2, "the computer decipoint, 1/720 of 25.4 mm"},
    {3, "the decipoint, 35/996 mm"},
    {4, "the mil, 1/1000 of 25.4 mm"},
    {5, "the basic measuring unit, 1/1200 of 25.4 mm"},
    {6, "the micrometre"},
    {7, "the pixel"},
    {8, "the point, 35/99.6 mm"},
};

const std::map<unsigned, const char*> character_spacings = {
    {0, "10 characters per 25.4 mm"}, {1, "12 characters per 25.4 mm"}, {2, "15 characters per 25.4 mm"},
    {3, "6 characters per 25.4 mm"},  {4, "3 characters per 25.4 mm"},  {5, "9 characters per 50.8 mm"},
    {6, "4 characters per 25.4 mm"},
};

const char* rendition(unsigned v) {
  static const std::map<unsigned, const char*> renditions = {
      {0, "default rendition"}, {1, "bold"}, {2, "faint"}, {3, "italicized"}, {4, "singly underlined"},
      {5, "slowly blinking"}, {6, "rapidly blinking"}, {7, "negative image"}, {8, "concealed characters"},
      {9, "crossed-out"}, {10, "primary font"}, {20, "Fraktur"}, {21, "doubly underlined"},
      {22, "normal colour or normal intensity"}, {23, "not italicized, not fraktur"}, {24, "not underlined"},
      {25, "steady"}, {27, "positive image"}, {28, "revealed characters"}, {29, "not crossed out"},
      {30, "black display"}, {31, "red display"}, {32, "green display"}, {33, "yellow display"},
      {34, "blue display"}, {35, "magenta display"}, {36, "cyan display"}, {37, "white display"},
      {39, "default display colour"}, {40, "black background"}, {41, "red background"},
      {42, "green background"}, {43, "yellow background"}, {44, "blue background"},
      {45, "magenta background"}, {46, "cyan background"}, {47, "white background"},
      {49, "default background colour"}, {51, "framed"}, {52, "encircled"}, {53, "overlined"},
      {54, "not framed, not encircled"}, {55, "not overlined"},
  };
  if (v >= 11 && v <= 19) return "an alternative font";
  auto it = renditions.find(v);
  return it != renditions.end() ? it->second : "not defined by the standard";
}

}  // namespace

std::optional<FunctionName> control_character(byte code) {
  if (code < 0x20) return c0[code];
  if (code == 0x7F) return FunctionName{"DEL", "Delete"};
  if (code >= 0x80 && code < 0xA0 && c1[code - 0x80].acronym) return c1[code - 0x80];
  return std::nullopt;
}

std::optional<FunctionName> control_sequence(byte final, bool space_intermediate) {
  if (final < 0x40) return std::nullopt;
  std::size_t i = final - 0x40;
  if (!space_intermediate && i < plain_finals.size() && plain_finals[i].acronym) return plain_finals[i];
  if (space_intermediate && i < space_finals.size() && space_finals[i].acronym) return space_finals[i];
  return std::nullopt;
}

std::optional<FunctionName> independent_function(byte final) {
  switch (final) {
    case 0x60: return FunctionName{"DMI", "Disable Manual Input"};
    case 0x61: return FunctionName{"INT", "Interrupt"};
    case 0x62: return FunctionName{"EMI", "Enable Manual Input"};
    case 0x63: return FunctionName{"RIS", "Reset to Initial State"};
    case 0x64: return FunctionName{"CMD", "Coding Method Delimiter"};
    case 0x6E: return FunctionName{"LS2", "Locking-Shift Two"};
    case 0x6F: return FunctionName{"LS3", "Locking-Shift Three"};
    case 0x7C: return FunctionName{"LS3R", "Locking-Shift Three Right"};
    case 0x7D: return FunctionName{"LS2R", "Locking-Shift Two Right"};
    case 0x7E: return FunctionName{"LS1R", "Locking-Shift One Right"};
    default: return std::nullopt;
  }
}

std::string explain(const std::string& acronym, const std::vector<std::optional<unsigned>>& p) {
  auto at = [&](std::size_t i) { return i < p.size() ? p[i] : std::nullopt; };
  if (acronym == "SSU") return "unit " + selective(at(0), 0, size_units);
  if (acronym == "SHS") return "spacing " + selective(at(0), 0, character_spacings);
  if (acronym == "SPI") {
    std::string line = at(0) ? number(*at(0)) : "none given";
    std::string character = at(1) ? number(*at(1)) : "none given";
    return "line spacing " + line + ", character spacing " + character + ", in the unit set by SSU";
  }
  if (acronym == "VPA" || acronym == "VPR" || acronym == "VPB") return position("line position", at(0));
  if (acronym == "HPA" || acronym == "HPR" || acronym == "HPB" || acronym == "CHA")
    return position("character position", at(0));
  if (acronym == "CUP" || acronym == "HVP") return position("line", at(0)) + ", " + position("character", at(1));
  if (acronym == "SGR") {
    if (p.empty()) return "0 (the default): default rendition";
    std::string text;
    for (const auto& v : p) {
      if (!text.empty()) text += "; ";
      unsigned value = v.value_or(0);
      text += number(value) + (v ? "" : " (the default)") + ": " + rendition(value);
    }
    return text;
  }
  if (p.empty()) return "";
  std::string text = p.size() == 1 ? "parameter" : "parameters";
  for (std::size_t i = 0; i < p.size(); ++i)
    text += (i ? "; " : " ") + (p[i] ? number(*p[i]) : std::string("(default)"));
  return text;
}

}  // namespace ecma48
