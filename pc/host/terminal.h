// The host's one terminal, shared by the keyboard (raw input while a key is
// read) and the display (the PC's screen drawn on it): both are put back as
// they were on every way out, a signal or exit included.
#pragma once

namespace pc {

// Standard input, when it is a terminal, in raw mode: Ctrl-C and Ctrl-\ (FS)
// still signal until set_key_reading(true) makes them keys. In raw mode
// between reads Ctrl-C is kept for the machine (take_interrupt), as a
// PC's keyboard keeps it for DOS to find, and typed keys are not flushed;
// Ctrl-\ ends the process at any moment.
void enter_raw_input();
void set_key_reading(bool reading);

// Whether Ctrl-C was typed between reads since the last call: once each.
bool take_interrupt();
// The same, without taking it.
bool interrupt_waiting();
// Whether a second Ctrl-C typed between reads, before the machine took the
// first, ends the process (as a program that never looks for Ctrl-C
// cannot otherwise be stopped by it); not in a command interpreter's
// session, which Ctrl-C never ends. On at first.
void set_second_interrupt_ends_run(bool ends);

// Watches for the terminal's change of size (SIGWINCH), which wakes a
// wait for a key; take_resize tells once of each since the last call.
void watch_terminal_size();
bool take_resize();

// While set, putting the terminal back also ends the screen's colours and
// shows the cursor again on standard output.
void set_screen_drawn(bool drawn);

// From now on the signals that end a run (SIGTERM, SIGHUP, and a SIGINT
// that would end it) ask it to stop in order, so that what it leaves (a
// picture of its screen) is written: stop_requested gives the signal, 0
// while none came. A second such signal ends the process at once.
void stop_runs_in_order();
int stop_requested();

// Puts the host terminal back as it was: its input settings before raw mode,
// and its colours and cursor while a screen was drawn on it.
void restore_host_terminal();

}  // namespace pc
