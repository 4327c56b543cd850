; Start-up and command-line splitting. Needs conventions.inc and
; data_segment.inc, and from the program: a routine `main`, the label
; `data_start` at the first paragraph boundary after the code (the code
; starting at CS:0), `program_data_size`, the bytes of its own data after the
; run-time's areas, and a macro `store_program_initial_data` that stores
; their initial content (ES the data segment; may change AX, CX, DI).

tail_length equ 80h                     ; in the program segment prefix
tail_text   equ 81h
max_tail    equ 126
space       equ ' '

; startup: the program's entry point.
; In:  CS the code segment, DS = ES the program segment prefix (as DOS
;      starts an MZ program).
; Out: never returns; ends the program through INT 21h function 4Ch with
;      the low 8 bits of main's result.
startup:
  mov ax, cs
  add ax, (data_start - $$) / 16        ; the data segment follows the code
  mov es, ax
  mov ss, ax                            ; MOV SS holds interrupts off for the next instruction
  mov sp, stack_top
  cld
  xor di, di
  xor ax, ax
  store_runtime_initial_data program_data_size
  store_program_initial_data
  ; DS still holds the prefix: the tail ends at its first NUL from here on.
  mov bl, [tail_length]
  cmp bl, max_tail
  jbe .length_ok
  mov bl, max_tail                      ; a length byte above 126 counts as 126
.length_ok:
  xor bh, bh
  mov [bx + tail_text], bh
  mov si, tail_text
  mov di, arg_text
  xor bx, bx                            ; twice the word count: word n's argv entry lies at argv + 2n
.next_word:
  mov [es:arg_start], di
.skip:
  lodsb
  cmp al, space
  je .skip
  test al, al
  jz .done
.copy:
  cmp di, arg_text_end
  je .abandon                           ; the word does not fit whole
  stosb
  cmp al, space
  je .word_end
  test al, al
  jz .last_word
  lodsb
  jmp .copy
.word_end:
  call close_arg
  cmp bx, 2 * max_words
  jne .next_word
  jmp .done
.last_word:
  call close_arg
  jmp .done
.abandon:
  ; Take back what was copied of the word, and read no further.
  mov cx, di
  mov di, [es:arg_start]
  sub cx, di
  xor al, al
  rep stosb
.done:
  mov ax, es
  mov ds, ax
  mov ax, argv
  push ax
  shr bx, 1
  inc bx
  push bx                               ; argc: the words and argv[0]
  call main
  push ax
  call prog_exit

; close_arg: ends the word just copied and records it.
; In:  DI just past the word's separator in arg_text; BX twice the count
;      of words recorded so far; ES the data segment.
; Out: a NUL over the separator; argv entry count + 1 = arg_start;
;      BX two more.
; Changes: AX, BX.
close_arg:
  mov byte [es:di - 1], 0
  mov ax, [es:arg_start]
  inc bx
  inc bx
  mov [es:bx + argv], ax
  ret

; prog_exit(status): ends the program with the low 8 bits of status as its
; return code. Never returns.
prog_exit:
  mov bp, sp
  mov al, byte [bp + 2]
  mov ah, dos_terminate
  int dos_interrupt
