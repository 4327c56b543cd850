; RELOC.EXE: an MZ executable with code in two segments, a data segment and
; a stack past its image. It runs correctly only when the loader applied all
; four relocations and set SS:SP, CS:IP, DS and ES as the header says. It
; writes "relocated, far call" and ends with return code 2Ah; a failed check
; ends it with return code 1 to 4.
CPU 8086
BITS 16
ORG 0

stack_bytes equ 100h

header:
  db 'MZ'
  dw file_size % 512            ; bytes in the last page
  dw (file_size + 511) / 512    ; pages
  dw relocation_count
  dw (image - header) / 16      ; header paragraphs
  dw stack_bytes / 16           ; minimum allocation: the stack
  dw 0FFFFh                     ; maximum allocation: all there is
  dw (stack_area - image) / 16  ; SS
  dw stack_bytes                ; SP
  dw 0                          ; checksum
  dw start - main_code          ; IP
  dw (main_code - image) / 16   ; CS
  dw relocations - header
  dw 0                          ; overlay
relocations:
  dw fix_data - main_code, (main_code - image) / 16
  dw fix_far - main_code, (main_code - image) / 16
  dw fix_stack - main_code, (main_code - image) / 16
  dw fix_back - far_code, (far_code - image) / 16
relocation_count equ ($ - relocations) / 4
  align 16, db 0
image:

main_code:
start:
  mov ax, ds                    ; DS and ES hold the prefix
  mov bx, es
  cmp ax, bx
  mov al, 1
  jne fail
  cmp word [es:0], 20CDh        ; INT 20h at the prefix's start
  jne fail
  mov ax, (data - image) / 16
fix_data equ $ - 2
  mov ds, ax
  mov dx, greeting - data
  mov ah, 09h
  int 21h
  call far [cs:far_routine - main_code]
  mov al, 2
  cmp bx, 1234h                 ; the far routine's answer
  jne fail
  mov al, 3
  mov bx, ss
  cmp bx, strict word (stack_area - image) / 16
fix_stack equ $ - 2
  jne fail
  mov al, 4
  cmp sp, stack_bytes
  jne fail
  mov ax, 4C2Ah
  int 21h
fail:
  mov ah, 4Ch
  int 21h
far_routine:
  dw far_entry - far_code, (far_code - image) / 16
fix_far equ $ - 2
  align 16, db 0

far_code:
far_entry:
  mov dx, far_words - data
  mov ah, 09h
  int 21h
  mov ax, (main_code - image) / 16
fix_back equ $ - 2
  mov bx, cs
  sub bx, ax
  cmp bx, (far_code - main_code) / 16
  mov bx, 1234h
  je .same
  xor bx, bx
.same:
  retf
  align 16, db 0

data:
greeting  db 'relocated$'
far_words db ', far call$'
  align 16, db 0

file_size equ $ - header
stack_area equ $
