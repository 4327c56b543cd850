// The header of an MZ (.EXE) executable.
#pragma once

#include <cstddef>

#include "pc/core/types.h"

namespace pc {

#pragma pack(push, 1)
struct MzHeader {
  byte signature[2];         // 00h: "MZ" (or "ZM")
  word last_page_bytes;      // 02h: bytes used in the last 512-byte page, 0 for all
  word pages;                // 04h: 512-byte pages of the file's load module, header included
  word relocation_count;     // 06h
  word header_paragraphs;    // 08h
  word min_alloc;            // 0Ah: paragraphs needed beyond the image
  word max_alloc;            // 0Ch: paragraphs wanted beyond the image
  word initial_ss;           // 0Eh: relative to the load segment
  word initial_sp;           // 10h
  word checksum;             // 12h
  word initial_ip;           // 14h
  word initial_cs;           // 16h: relative to the load segment
  word relocation_offset;    // 18h: file offset of the relocation table
  word overlay;              // 1Ah
};
#pragma pack(pop)

static_assert(offsetof(MzHeader, last_page_bytes) == 0x02);
static_assert(offsetof(MzHeader, pages) == 0x04);
static_assert(offsetof(MzHeader, relocation_count) == 0x06);
static_assert(offsetof(MzHeader, header_paragraphs) == 0x08);
static_assert(offsetof(MzHeader, min_alloc) == 0x0A);
static_assert(offsetof(MzHeader, max_alloc) == 0x0C);
static_assert(offsetof(MzHeader, initial_ss) == 0x0E);
static_assert(offsetof(MzHeader, initial_sp) == 0x10);
static_assert(offsetof(MzHeader, initial_ip) == 0x14);
static_assert(offsetof(MzHeader, initial_cs) == 0x16);
static_assert(offsetof(MzHeader, relocation_offset) == 0x18);
static_assert(sizeof(MzHeader) == 0x1C);

constexpr word mz_page = 512;

}  // namespace pc
