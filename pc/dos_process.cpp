// The DOS process services.
#include "pc/dos_services.h"
#include "pc/memory_blocks.h"

namespace pc {

void dos_terminate(Machine& m, byte return_code) { m.end_program(Termination::exit, return_code); }

// Differs from dos_terminate only in the Termination kind passed on.
void dos_stay_resident(Machine& m, byte return_code) { m.end_program(Termination::resident, return_code); }

word dos_child_return_code(Machine&) { return 0; }

segment dos_current_psp(Machine& m) { return m.current_psp; }

// Sizes are in paragraphs of 16 bytes, so 10h asks for 256 bytes. The current PSP goes along with
// the request, unlike in dos_free and dos_resize.
DosResult<word> dos_allocate(Machine& m, word paragraphs, word& largest) {
  return allocate_block(m.memory(), paragraphs, m.current_psp, largest);
}

DosResult<word> dos_free(Machine& m, segment block) { return free_block(m.memory(), block); }

DosResult<word> dos_resize(Machine& m, segment block, word paragraphs, word& largest) {
  return resize_block(m.memory(), block, paragraphs, largest);
}

}  // namespace pc
