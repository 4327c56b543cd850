// INT 10h, the BIOS video service, over the video card and the data area.
#include <algorithm>
#include <cstring>

#include "pc/bios/bios_data.h"
#include "pc/bios/functions.h"
#include "pc/bios/services.h"

namespace pc {

namespace {

constexpr byte bell = 0x07, backspace = 0x08, line_feed = 0x0A, carriage_return = 0x0D;
constexpr byte keep_memory = 0x80;
constexpr word blank_cell = 0x0720;  // a space, light grey on black
constexpr byte pages = 8;

byte data_byte(Hardware& hw, word field) { return hw.memory().read_byte(bios_data_segment, field); }
word data_word(Hardware& hw, word field) { return hw.memory().read_word(bios_data_segment, field); }
void set_data_byte(Hardware& hw, word field, byte v) { hw.memory().write_byte(bios_data_segment, field, v); }
void set_data_word(Hardware& hw, word field, word v) { hw.memory().write_word(bios_data_segment, field, v); }

// The text screen's shape as the data area gives it, and where its memory is.
struct Geometry {
  int columns, rows;
  word page_size;
  segment memory;
};

// Inline: returned from a call, its fields went through memory in pieces
// that the caller's wider read waited for (a sixth of a teletype call).
[[gnu::always_inline]] inline Geometry geometry(Hardware& hw) {
  return {std::max<int>(1, data_word(hw, bda::columns)), data_byte(hw, bda::rows_less_one) + 1,
          data_word(hw, bda::page_size), hw.video().mode().memory};
}

// A cell's offset in video memory; nullopt past its end.
std::optional<word> cell_at(const Geometry& g, byte page, long index) {
  long offset = static_cast<long>(page % pages) * g.page_size + index * 2;
  if (offset < 0 || offset + 1 >= video_memory_size) return std::nullopt;
  return static_cast<word>(offset);
}

long index_of(const Geometry& g, int row, int column) { return static_cast<long>(row) * g.columns + column; }

word read_cell(Hardware& hw, const Geometry& g, byte page, int row, int column) {
  std::optional<word> at = cell_at(g, page, index_of(g, row, column));
  return at ? hw.memory().read_word(g.memory, *at) : 0;
}

// Each cell written is a round of the services' work.
void write_cell(Hardware& hw, const Geometry& g, byte page, long index, word cell) {
  hw.work().charge(1);
  if (std::optional<word> at = cell_at(g, page, index)) hw.memory().write_word(g.memory, *at, cell);
}

struct Position {
  int row, column;
};

Position cursor_of(Hardware& hw, byte page) {
  word w = data_word(hw, static_cast<word>(bda::cursor + 2 * (page % pages)));
  return {high_byte(w), low_byte(w)};
}

// The data area's cursor of a page, and the card's when the page is shown.
void place_cursor(Hardware& hw, byte page, Position p) {
  page %= pages;
  set_data_word(hw, static_cast<word>(bda::cursor + 2 * page), make_word(static_cast<byte>(p.row), static_cast<byte>(p.column)));
  if (page != data_byte(hw, bda::active_page)) return;
  Geometry g = geometry(hw);
  hw.video().set_cursor_location(static_cast<word>(data_word(hw, bda::page_start) / 2 + index_of(g, p.row, p.column)));
}

void scroll_page(Hardware& hw, byte page, Scroll direction, byte lines, byte attribute, Window w) {
  Geometry g = geometry(hw);
  int bottom = std::min<int>(w.bottom, g.rows - 1), right = std::min<int>(w.right, g.columns - 1);
  if (w.top > bottom || w.left > right) return;
  int height = bottom - w.top + 1;
  if (lines == 0 || lines > height) lines = static_cast<byte>(height);
  word blank = make_word(attribute, ' ');
  const int width = right - w.left + 1;
  for (int i = 0; i < height && !hw.work().exhausted(); ++i) {
    // Up: each row takes the one `lines` below it; down: the one above.
    int row = direction == Scroll::up ? w.top + i : bottom - i;
    int from = direction == Scroll::up ? row + lines : row - lines;
    bool inside = from >= w.top && from <= bottom;
    // A row whose cells all lie in video memory moves, or is blanked, as
    // one run of host bytes; each cell still a round of the work.
    std::optional<word> to_start = cell_at(g, page, index_of(g, row, w.left));
    std::optional<word> to_end = cell_at(g, page, index_of(g, row, right));
    std::optional<word> from_start = inside ? cell_at(g, page, index_of(g, from, w.left)) : std::nullopt;
    std::optional<word> from_end = inside ? cell_at(g, page, index_of(g, from, right)) : std::nullopt;
    const std::size_t run_bytes = 2 * static_cast<std::size_t>(width);
    if (to_start && to_end && (!inside || (from_start && from_end))) {
      Memory::Run target = hw.memory().run(g.memory, *to_start, run_bytes);
      Memory::Run source = inside ? hw.memory().run(g.memory, *from_start, run_bytes) : Memory::Run{};
      if (target.second.empty() && source.second.empty()) {
        hw.work().charge(static_cast<std::size_t>(width));
        if (inside) {
          std::memmove(target.first.data(), source.first.data(), run_bytes);
        } else {
          hw.memory().fill_words(g.memory, *to_start, static_cast<std::size_t>(width), blank);
        }
        continue;
      }
    }
    for (int column = w.left; column <= right; ++column)
      write_cell(hw, g, page, index_of(g, row, column), inside ? read_cell(hw, g, page, from, column) : blank);
  }
}

// The teletype's step after writing at or moving past the cursor: down a
// line, scrolling the page up at its last.
Position next_line(Hardware& hw, byte page, Position p) {
  Geometry g = geometry(hw);
  if (++p.row < g.rows) return p;
  p.row = g.rows - 1;
  byte attribute = high_byte(read_cell(hw, g, page, p.row, p.column));
  scroll_page(hw, page, Scroll::up, 1, attribute,
              {0, 0, static_cast<byte>(g.rows - 1), static_cast<byte>(g.columns - 1)});
  return p;
}

// One character of the teletype or of 13h: a control it acts on, or a
// cell written (with its own attribute, or the cell's kept) and the
// cursor moved on.
Position put_character(Hardware& hw, byte page, Position p, byte c, std::optional<byte> attribute) {
  Geometry g = geometry(hw);
  switch (c) {
    case bell:
      return p;
    case backspace:
      if (p.column > 0) --p.column;
      return p;
    case carriage_return:
      p.column = 0;
      return p;
    case line_feed:
      return next_line(hw, page, p);
    default:
      break;
  }
  word old = read_cell(hw, g, page, p.row, p.column);
  write_cell(hw, g, page, index_of(g, p.row, p.column), make_word(attribute.value_or(high_byte(old)), c));
  if (++p.column < g.columns) return p;
  p.column = 0;
  return next_line(hw, page, p);
}

}  // namespace

void bios_set_video_mode(Hardware& hw, byte requested) {
  std::optional<VideoMode> mode = video_mode(requested & 0x7F);
  if (!mode) return;
  hw.video().set_mode(*mode);
  set_data_byte(hw, bda::video_mode, mode->number);
  set_data_word(hw, bda::columns, static_cast<word>(mode->columns));
  set_data_word(hw, bda::page_size, mode->page_size);
  set_data_word(hw, bda::page_start, 0);
  for (byte page = 0; page < pages; ++page) set_data_word(hw, static_cast<word>(bda::cursor + 2 * page), 0);
  // The cursor's lines as a colour or monochrome card of 8 or 14 lines
  // gives them; the VGA scales them to its taller characters.
  set_data_byte(hw, bda::cursor_start, mode->monochrome ? 0x0B : 0x06);
  set_data_byte(hw, bda::cursor_end, mode->monochrome ? 0x0C : 0x07);
  set_data_byte(hw, bda::active_page, 0);
  set_data_word(hw, bda::crtc_port, mode->monochrome ? 0x3B4 : 0x3D4);
  set_data_byte(hw, bda::mode_control, mode->columns == 80 ? 0x29 : 0x28);
  set_data_byte(hw, bda::palette, 0x30);
  set_data_byte(hw, bda::rows_less_one, static_cast<byte>(mode->rows - 1));
  set_data_word(hw, bda::character_height, mode->character_height);
  byte control = data_byte(hw, bda::video_control);
  set_data_byte(hw, bda::video_control, static_cast<byte>((control & 0x7F) | (requested & keep_memory)));
  constexpr word initial_video = 0x0030, colour_80 = 0x0020, monochrome_80 = 0x0030;
  word equipment = data_word(hw, bda::equipment);
  set_data_word(hw, bda::equipment,
                static_cast<word>((equipment & ~initial_video) | (mode->monochrome ? monochrome_80 : colour_80)));
  if (requested & keep_memory) return;
  // Text modes clear to spaces in light grey, graphics modes to black.
  if (mode->graphics) {
    hw.memory().fill(mode->memory, 0, mode->memory == 0xA000 ? 0x10000 : video_memory_size, 0);
    return;
  }
  hw.memory().fill_words(mode->memory, 0, video_memory_size / 2, blank_cell);
}

void bios_set_cursor_shape(Hardware& hw, byte start, byte end) {
  set_data_byte(hw, bda::cursor_start, start);
  set_data_byte(hw, bda::cursor_end, end);
  // Lines given for an 8-line character are scaled to the card's.
  int height = hw.video().mode().character_height;
  bool emulated = height > 8 && (start & 0x1F) < 8 && (end & 0x1F) < 8;
  auto scaled = [&](byte line) {
    int l = line & 0x1F;
    return static_cast<byte>(emulated ? std::min(l * height / 8 + 1, height - 2) : l);
  };
  hw.video().set_crtc_register(crtc::cursor_start, static_cast<byte>((start & 0x60) | scaled(start)));
  hw.video().set_crtc_register(crtc::cursor_end, scaled(end));
}

void bios_set_cursor(Hardware& hw, byte page, byte row, byte column) { place_cursor(hw, page, {row, column}); }

CursorState bios_cursor(Hardware& hw, byte page) {
  Position p = cursor_of(hw, page);
  return {static_cast<byte>(p.row), static_cast<byte>(p.column), data_byte(hw, bda::cursor_start),
          data_byte(hw, bda::cursor_end)};
}

void bios_select_page(Hardware& hw, byte page) {
  if (page >= hw.video().mode().pages) return;
  word start = static_cast<word>(page * data_word(hw, bda::page_size));
  set_data_byte(hw, bda::active_page, page);
  set_data_word(hw, bda::page_start, start);
  hw.video().set_start_address(static_cast<word>(start / 2));
  place_cursor(hw, page, cursor_of(hw, page));
}

void bios_scroll(Hardware& hw, Scroll direction, byte lines, byte attribute, Window window) {
  scroll_page(hw, data_byte(hw, bda::active_page), direction, lines, attribute, window);
}

word bios_read_cell(Hardware& hw, byte page) {
  Position p = cursor_of(hw, page);
  return read_cell(hw, geometry(hw), page, p.row, p.column);
}

void bios_write_cells(Hardware& hw, byte page, byte character, std::optional<byte> attribute, word count) {
  Geometry g = geometry(hw);
  Position p = cursor_of(hw, page);
  long first = index_of(g, p.row, p.column);
  for (long i = first; i < first + count && !hw.work().exhausted(); ++i) {
    std::optional<word> at = cell_at(g, page, i);
    if (!at) break;
    hw.work().charge(1);
    word old = hw.memory().read_word(g.memory, *at);
    hw.memory().write_word(g.memory, *at, make_word(attribute.value_or(high_byte(old)), character));
  }
}

void teletype_to_screen(Hardware& hw, byte page, byte character) {
  place_cursor(hw, page, put_character(hw, page, cursor_of(hw, page), character, std::nullopt));
}

void bios_teletype(Hardware& hw, byte page, byte character) {
  teletype_to_screen(hw, page, character);
  if (page == data_byte(hw, bda::active_page)) hw.console().write(std::span<const byte>(&character, 1));
}

VideoState bios_video_state(Hardware& hw) {
  byte kept = data_byte(hw, bda::video_control) & keep_memory;
  return {static_cast<byte>(data_byte(hw, bda::video_mode) | kept), static_cast<byte>(data_word(hw, bda::columns)),
          data_byte(hw, bda::active_page), static_cast<byte>(data_byte(hw, bda::rows_less_one) + 1)};
}

void bios_write_string(Hardware& hw, byte form, byte page, byte attribute, byte row, byte column, FarPointer text,
                       word count) {
  constexpr byte move_cursor = 0x01, with_attributes = 0x02;
  Position saved = cursor_of(hw, page);
  Position p{row, column};
  word at = text.offset;
  for (word i = 0; i < count && !hw.work().exhausted(); ++i) {
    byte c = hw.memory().read_byte(text.seg, at++);
    std::optional<byte> a = attribute;
    if (form & with_attributes) a = hw.memory().read_byte(text.seg, at++);
    p = put_character(hw, page, p, c, a);
  }
  place_cursor(hw, page, (form & move_cursor) ? p : saved);
}

DisplayCombination bios_display_combination(Hardware& hw) {
  constexpr byte vga_colour = 0x08, vga_monochrome = 0x07;
  return {hw.video().mode().monochrome ? vga_monochrome : vga_colour, 0x00};
}

AdapterInformation bios_adapter_information(Hardware& hw) {
  AdapterInformation info;
  info.monochrome = hw.video().mode().monochrome ? 1 : 0;
  return info;
}

Service bios_video_dispatch(Hardware& hw, Registers& r) {
  switch (r.ah()) {
    case bios_function::set_mode:
      bios_set_video_mode(hw, r.al());
      return Service::handled;
    case bios_function::cursor_shape:
      bios_set_cursor_shape(hw, high_byte(r.cx), r.cl());
      return Service::handled;
    case bios_function::set_cursor:
      bios_set_cursor(hw, r.bh(), high_byte(r.dx), r.dl());
      return Service::handled;
    case bios_function::cursor_position: {
      CursorState c = bios_cursor(hw, r.bh());
      r.dx = make_word(c.row, c.column);
      r.cx = make_word(c.first_line, c.last_line);
      return Service::handled;
    }
    case bios_function::select_page:
      bios_select_page(hw, r.al());
      return Service::handled;
    case bios_function::scroll_up:
    case bios_function::scroll_down:
      bios_scroll(hw, r.ah() == bios_function::scroll_up ? Scroll::up : Scroll::down, r.al(), r.bh(),
                  {high_byte(r.cx), r.cl(), high_byte(r.dx), r.dl()});
      return Service::handled;
    case bios_function::read_cell:
      r.ax = bios_read_cell(hw, r.bh());
      return Service::handled;
    case bios_function::write_cells:
      bios_write_cells(hw, r.bh(), r.al(), r.bl(), r.cx);
      return Service::handled;
    case bios_function::write_characters:
      bios_write_cells(hw, r.bh(), r.al(), std::nullopt, r.cx);
      return Service::handled;
    case bios_function::teletype:
      bios_teletype(hw, r.bh(), r.al());
      return Service::handled;
    case bios_function::video_mode: {
      VideoState v = bios_video_state(hw);
      r.ax = make_word(v.columns, v.mode);
      r.bx = make_word(v.page, r.bl());
      return Service::handled;
    }
    case bios_function::alternate_select: {
      constexpr byte adapter_information = 0x10;
      if (r.bl() != adapter_information) return Service::not_offered;
      AdapterInformation info = bios_adapter_information(hw);
      r.bx = make_word(info.monochrome, info.memory);
      r.cx = make_word(info.features, info.switches);
      return Service::handled;
    }
    case bios_function::write_string:
      bios_write_string(hw, r.al(), r.bh(), r.bl(), high_byte(r.dx), r.dl(), {r.es, r.bp}, r.cx);
      return Service::handled;
    case bios_function::display_combination: {
      constexpr byte get = 0x00, set = 0x01, supported = 0x1A;
      if (r.al() == get) {
        DisplayCombination d = bios_display_combination(hw);
        r.bx = make_word(d.alternate, d.active);
      } else if (r.al() != set) {
        return Service::not_offered;
      }
      r.set_al(supported);
      return Service::handled;
    }
    default:
      return Service::not_offered;
  }
}

}  // namespace pc
