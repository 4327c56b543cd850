; COLOUR.EXE: sets the console to green on black with ESC [ 3 2 ; 4 0 m,
; written through the run-time's con_printf, one "%c" call per byte.
;
; An MZ executable without relocations: the code starts at CS:0 and the data
; segment at the first paragraph after it; start-up derives it from CS.
%include "conventions.inc"
%include "data_segment.inc"

char_format equ program_data            ; main's "%c"
program_data_size equ 3

%macro store_program_initial_data 0
  mov word [es:char_format], '%c'       ; and the NUL after it, from the zeroing
%endmacro

%if stack_top % 16
  %error "the stack top must lie on a paragraph boundary"
%endif

section header start=0 vstart=0
  db 'MZ'
  dw file_size % 512                    ; bytes in the last page
  dw (file_size + 511) / 512            ; pages
  dw 0                                  ; no relocations
  dw header_size / 16
  dw min_alloc                          ; enough for the stack up to its top
  dw min_alloc                          ; and no more
  dw code_paragraphs                    ; SS: the data segment
  dw stack_top                          ; SP
  dw 0                                  ; checksum
  dw startup                            ; IP
  dw 0                                  ; CS
  dw relocation_table                   ; (empty)
  dw 0                                  ; overlay
relocation_table equ $ - $$
  align 16, db 0
header_size equ $ - $$

section image follows=header vstart=0

%include "startup.asm"
%include "format.asm"
%include "services.asm"

; main(argc, argv): the eight bytes of the sequence, each through
; con_printf("%c", byte). Out: AX 0.
main:
  push si
  mov si, colour_sequence
.next:
  mov al, [cs:si]
  mov ah, 0                             ; the byte as a 16-bit int
  push ax
  mov ax, char_format
  push ax
  call con_printf
  pop ax
  pop ax
  inc si
  cmp si, colour_sequence_end
  jne .next
  xor ax, ax
  pop si
  ret

colour_sequence:
  db 1Bh, '[32;40m'
colour_sequence_end:

image_end:
  align 16, db 0
data_start:                             ; the data segment: set up by start-up, not in the file

code_paragraphs equ (data_start - $$) / 16
min_alloc equ stack_top / 16             ; the data segment up to the stack top
file_size equ header_size + (image_end - $$)
