; The DOS and BIOS service wrappers: one service call each. Needs
; conventions.inc. The seven file routines give the service's result word,
; or the DOS error code negated when the service reports failure.

; file_open(name, mode): INT 21h 3Dh with the low 8 bits of mode.
file_open:
  push bp
  mov bp, sp
  mov dx, arg1
  mov al, byte arg2
  mov ah, dos_open
  jmp file_call

; file_create(name): INT 21h 3Ch with attributes 0.
file_create:
  push bp
  mov bp, sp
  mov dx, arg1
  xor cx, cx
  mov ah, dos_create
  jmp file_call

; file_delete(name): INT 21h 41h.
file_delete:
  push bp
  mov bp, sp
  mov dx, arg1
  mov ah, dos_delete
  jmp file_call

; file_read(handle, buffer, count): INT 21h 3Fh.
file_read:
  mov ah, dos_read
  jmp file_transfer

; file_write(handle, data, count): INT 21h 40h.
file_write:
  mov ah, dos_write
file_transfer:
  push bp
  mov bp, sp
  push bx
  mov bx, arg1
  mov dx, arg2
  mov cx, arg3
  jmp file_call_bx

; file_seek(handle, low, high, origin): INT 21h 42h with the low 8 bits of
; origin; the low 16 bits of the new position. Out: DX the high 16 bits of
; the new position; after an error, the low word passed in, which DOS leaves
; there.
file_seek:
  push bp
  mov bp, sp
  push bx
  mov bx, arg1
  mov dx, arg2
  mov cx, arg3
  mov al, byte arg4
  mov ah, dos_seek
  jmp file_call_bx

; file_close(handle): INT 21h 3Eh.
file_close:
  push bp
  mov bp, sp
  push bx
  mov bx, arg1
  mov ah, dos_close
file_call_bx:
  int dos_interrupt
  pop bx
  jmp file_result
file_call:
  int dos_interrupt
file_result:
  jnc .done
  neg ax
.done:
  pop bp
  ret

; con_getch(): INT 21h 08h; the character with the high 8 bits zero.
con_getch:
  mov ah, dos_character_input
  int dos_interrupt
  xor ah, ah
  ret

; con_putch(c): INT 21h 02h with the low 8 bits of c; gives c back.
con_putch:
  push bp
  mov bp, sp
  mov dl, byte arg1
  mov ah, dos_character_output
  int dos_interrupt
  mov ax, arg1
  pop bp
  ret

; con_gets(record): INT 21h 0Ah on the buffered-input record.
con_gets:
  push bp
  mov bp, sp
  mov dx, arg1
  mov ax, dos_buffered_input << 8
  int dos_interrupt
  pop bp
  ret

; con_puts(text): shows the text up to its NUL (or an earlier "$") through
; INT 21h 09h; the NUL is put back.
con_puts:
  push bp
  mov bp, sp
  push di
  mov di, arg1
  mov dx, di
  mov cx, 0FFFFh
  xor al, al
  repne scasb
  dec di
  mov byte [di], '$'
  mov ax, dos_display_string << 8
  int dos_interrupt
  mov byte [di], 0
  pop di
  pop bp
  ret

; tty_putc(c): BIOS INT 10h 0Eh with the low 8 bits of c, page 0, colour 0.
tty_putc:
  push bp
  mov bp, sp
  push bx
  mov al, byte arg1
  mov ah, bios_teletype
  xor bx, bx
  int bios_video
  pop bx
  pop bp
  ret

; kbd_getkey(): BIOS INT 16h 00h; the key word.
kbd_getkey:
  mov ah, bios_read_key
  int bios_keyboard
  ret
