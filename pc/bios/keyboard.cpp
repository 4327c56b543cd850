// INT 16h, the BIOS keyboard service, over the keyboard buffer in the data
// area.
#include "pc/bios/bios_data.h"
#include "pc/bios/functions.h"
#include "pc/bios/services.h"

namespace pc {

namespace {

// The buffer's bounds and ends, offsets from 0040:0000.
struct KeyBuffer {
  Memory& memory;
  word start() const { return memory.read_word(bios_data_segment, bda::keyboard_start); }
  word end() const { return memory.read_word(bios_data_segment, bda::keyboard_end); }
  word head() const { return memory.read_word(bios_data_segment, bda::keyboard_head); }
  word tail() const { return memory.read_word(bios_data_segment, bda::keyboard_tail); }
  word after(word at) const {
    at = static_cast<word>(at + 2);
    return at >= end() ? start() : at;
  }
  bool empty() const { return head() == tail(); }
  bool full() const { return after(tail()) == head(); }
  word front() const { return memory.read_word(bios_data_segment, head()); }
  void pop() { memory.write_word(bios_data_segment, bda::keyboard_head, after(head())); }
  bool push(word key) {
    if (full()) return false;
    memory.write_word(bios_data_segment, tail(), key);
    memory.write_word(bios_data_segment, bda::keyboard_tail, after(tail()));
    return true;
  }
};

// Typed keys that have arrived, into the buffer while it has room.
void take_typed_keys(Hardware& hw, KeyBuffer& buffer) {
  while (!buffer.full() && hw.keyboard().key_ready()) {
    std::optional<word> key = hw.keyboard().read_key();
    if (!key) return;
    buffer.push(*key);
  }
}

}  // namespace

std::optional<word> bios_wait_key(Hardware& hw) {
  KeyBuffer buffer{hw.memory()};
  take_typed_keys(hw, buffer);
  if (buffer.empty()) {
    // The program waits: the screen it waits at is shown first, and again
    // whenever the wait is woken (a terminal that changed size).
    hw.refresh_display(true);
    hw.keyboard().set_wait_hook([&hw] { hw.refresh_display(true); });
    std::optional<word> key = hw.keyboard().read_key();
    hw.keyboard().set_wait_hook({});
    return key;
  }
  word key = buffer.front();
  buffer.pop();
  return key;
}

word bios_read_key(Hardware& hw) { return bios_wait_key(hw).value_or(key::ctrl_z); }

KeyWait bios_key_wait(Hardware& hw, const Registers& r) {
  if (!hw.keyboard().is_terminal()) return KeyWait::none;
  switch (r.ah()) {
    case bios_function::read_key:
    case bios_function::extended_read_key:
      return bios_peek_key(hw) ? KeyWait::none : KeyWait::blocks;
    case bios_function::key_waiting:
    case bios_function::extended_key_waiting:
      return bios_peek_key(hw) ? KeyWait::none : KeyWait::finds_none;
    default:
      return KeyWait::none;
  }
}

std::optional<word> bios_peek_key(Hardware& hw) {
  KeyBuffer buffer{hw.memory()};
  take_typed_keys(hw, buffer);
  if (buffer.empty()) return std::nullopt;
  return buffer.front();
}

byte bios_shift_flags(Hardware& hw) { return hw.memory().read_byte(bios_data_segment, bda::shift_flags); }

word bios_extended_shift_flags(Hardware& hw) {
  // AH: left Ctrl and Alt, Scroll, Num and Caps Lock held as flags 2 keep
  // them, right Ctrl and Alt from the keyboard mode byte, SysRq in bit 7.
  byte held = hw.memory().read_byte(bios_data_segment, bda::shift_flags_2);
  byte mode = hw.memory().read_byte(bios_data_segment, bda::keyboard_mode);
  constexpr byte sysrq_held = 0x04, right_ctrl_alt = 0x0C;
  byte high = static_cast<byte>((held & 0x73) | (mode & right_ctrl_alt) | ((held & sysrq_held) ? 0x80 : 0));
  return make_word(high, bios_shift_flags(hw));
}

bool bios_store_key(Hardware& hw, word key) {
  KeyBuffer buffer{hw.memory()};
  return buffer.push(key);
}

void bios_flush_keys(Hardware& hw) {
  KeyBuffer buffer{hw.memory()};
  hw.memory().write_word(bios_data_segment, bda::keyboard_head, buffer.tail());
}

bool bios_take_ctrl_c(Hardware& hw) {
  constexpr byte ctrl_c_character = 0x03;
  KeyBuffer buffer{hw.memory()};
  if (buffer.empty() || low_byte(buffer.front()) != ctrl_c_character) return false;
  buffer.pop();
  return true;
}

Service bios_keyboard_dispatch(Hardware& hw, Registers& r) {
  switch (r.ah()) {
    case bios_function::read_key:
    case bios_function::extended_read_key:
      r.ax = bios_read_key(hw);
      return Service::handled;
    case bios_function::key_waiting:
    case bios_function::extended_key_waiting: {
      std::optional<word> key = bios_peek_key(hw);
      r.set_zero(!key);
      if (key) r.ax = *key;
      return Service::handled;
    }
    case bios_function::shift_flags:
      r.set_al(bios_shift_flags(hw));
      return Service::handled;
    case bios_function::extended_shift_flags:
      r.ax = bios_extended_shift_flags(hw);
      return Service::handled;
    case bios_function::store_key: {
      constexpr byte stored = 0x00, full = 0x01;
      r.set_al(bios_store_key(hw, r.cx) ? stored : full);
      return Service::handled;
    }
    default:
      return Service::not_offered;
  }
}

}  // namespace pc
