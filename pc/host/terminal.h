// The host's one terminal, shared by the keyboard (raw input while a key is
// read) and the display (the PC's screen drawn on it): both are put back as
// they were on every way out, a signal or exit included.
#pragma once

namespace pc {

// Standard input, when it is a terminal, in raw mode: Ctrl-C and Ctrl-\ (FS)
// still signal until set_key_reading(true) makes them keys.
void enter_raw_input();
void set_key_reading(bool reading);

// While set, putting the terminal back also ends the screen's colours and
// shows the cursor again on standard output.
void set_screen_drawn(bool drawn);

// Puts the host terminal back as it was: its input settings before raw mode,
// and its colours and cursor while a screen was drawn on it.
void restore_host_terminal();

}  // namespace pc
