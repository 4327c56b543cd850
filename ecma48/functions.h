// The standard's tables: names and meanings of control characters and of
// control sequences, and the parameter values it defines.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ecma48/decoder.h"

namespace ecma48 {

struct FunctionName {
  const char* acronym;
  const char* title;
};

// C0 (00h-1Fh), DEL, and C1 (80h-9Fh); nullopt for a code with no name.
std::optional<FunctionName> control_character(byte code);

// A control sequence by its final byte, with no intermediate or with the
// one intermediate 20h; nullopt for a private or unassigned final.
std::optional<FunctionName> control_sequence(byte final, bool space_intermediate);

// The meaning of a standard control sequence with these parameters, e.g.
// "2: the computer decipoint, 1/720 of 25.4 mm".
std::string explain(const std::string& acronym, const std::vector<std::optional<unsigned>>& parameters);

// Single control functions written ESC Fs (60h-7Eh).
std::optional<FunctionName> independent_function(byte final);

}  // namespace ecma48
