#include "pc/core/vector_table.h"

namespace pc {

namespace {
constexpr byte iret_opcode = 0xCF;
}  // namespace

void write_vector_table(Memory& memory) {
  for (word n = 0; n < service_area_size; ++n) {
    memory.write_word(0, static_cast<word>(n * vector_size), n);
    memory.write_word(0, static_cast<word>(n * vector_size + 2), service_area_segment);
  }
  memory.fill(service_area_segment, 0, service_area_size, iret_opcode);
}

}  // namespace pc
