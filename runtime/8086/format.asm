; The formatted-output engine. Needs conventions.inc and data_segment.inc.
;
; The formatter's state lives in registers while it runs: DI the output
; position, DX the store limit (every store goes through store_al), SI the
; format, BX the next argument word. Every routine here but the two entry
; points, con_printf and str_printf, keeps DX.

line_feed       equ 0Ah
carriage_return equ 0Dh

; The frame of the three entry points: BP over the arguments, and the
; registers they keep saved; restore_and_return closes it.
%macro open_entry_frame 0
  push bp
  mov bp, sp
  push di
  push si
  push bx
%endmacro

; con_printf(format, args...): formats into con_buffer, keeping at most 129
; characters, and shows the text up to its first "$" through INT 21h
; function 09h. No result.
con_printf:
  open_entry_frame
  mov di, con_buffer
  mov dx, con_buffer_limit
  mov si, arg1
  lea bx, [bp + 6]
  call interpret
  mov byte [di], '$'
  mov dx, con_buffer
  mov ah, dos_display_string
  int dos_interrupt
  jmp restore_and_return

; str_printf(buffer, format, args...): formats into buffer, ended by a NUL.
; Out: AX the number of characters before the NUL.
str_printf:
  open_entry_frame
  mov di, arg1
  mov dx, di
  dec dx                                ; bounded only by the segment
  mov si, arg2
  lea bx, [bp + 8]
  call interpret
  mov ax, di
  sub ax, dx
  dec ax
  jmp restore_and_return

; format_core(out, format, args...): interprets the format at out, then
; stores a NUL. In: DX the store limit. Out: AX the position past the NUL.
format_core:
  open_entry_frame
  mov di, arg1
  mov si, arg2
  lea bx, [bp + 8]
  call interpret
  lea ax, [di + 1]
restore_and_return:
  pop bx
  pop si
  pop di
  pop bp
  ret

; interpret: the body of format_core.
; In:  SI the format, BX the first argument word, DI the output position,
;      DX the store limit.
; Out: the text and a NUL stored; DI at the NUL.
; Changes: AX, BX, CX, SI, BP.
interpret:
.next:
  lodsb
  test al, al
  jz .end
  cmp al, '%'
  je .directive
.ordinary:
  call emit_al
  jmp .next
.directive:
  xor cx, cx                            ; width
  xor bp, bp                            ; left-justify flag
  mov ah, ' '                           ; fill
  lodsb
  cmp al, '-'
  jne .zero_flag
  inc bp
  lodsb
.zero_flag:
  cmp al, '0'
  jne .width
  mov ah, '0'
  lodsb
.width:
  cmp al, '0'
  jb .conversion
  cmp al, '9'
  ja .conversion
  push dx                               ; width = width * 10 + digit, modulo 65536
  mov dx, cx
  shl cx, 1
  shl cx, 1
  add cx, dx
  shl cx, 1
  pop dx
  sub al, '0'
  add cl, al
  adc ch, 0
  lodsb
  jmp .width
.conversion:
  test al, al
  jz .end                               ; an unfinished directive produces nothing
  cmp al, 'c'
  je .convert
  cmp al, 'd'
  je .convert
  cmp al, 'u'
  je .convert
  cmp al, 'x'
  je .convert
  cmp al, 's'
  jne .ordinary                         ; no conversion: the character itself
.convert:
  xchg al, ah
  push ax                               ; copy_padded's fill
  push bp                               ;   left-justify flag
  push cx                               ;   width
  mov cx, [bx]                          ; the next argument
  inc bx
  inc bx
  cmp ah, 's'
  je .place                             ; the text itself
  cmp ah, 'c'
  jne .number
  xor ch, ch                            ; the character and a NUL
  mov [num_scratch], cx
  jmp .place_scratch
.number:
  mov bp, num_scratch
  cmp ah, 'x'
  je .hex
  cmp ah, 'u'
  je .decimal
  test ch, ch
  jns .decimal
  mov byte [num_scratch], '-'
  inc bp
  neg cx                                ; the magnitude, as unsigned
.decimal:
  push bp
  push cx
  call utoa_dec
  jmp .converted
.hex:
  push bp
  push cx
  call utoa_hex
.converted:
  pop cx
  pop cx
.place_scratch:
  mov cx, num_scratch
.place:
  push cx                               ; copy_padded's text
  call copy_padded
  add sp, 8
  jmp .next
.end:
  mov byte [di], 0
  ret

; emit_char(c): stores c at the output position; LF as CR LF.
; In: DI the output position, DX the store limit. Out: DI past the stored.
emit_char:
  pop cx
  pop ax
  push ax
  push cx
; emit_al: emit_char with the character in AL. Changes AL.
emit_al:
  cmp al, line_feed
  jne .store
  mov al, carriage_return
  store_al
  mov al, line_feed
.store:
  store_al
  ret

; copy_str(text): stores the text, without its NUL, at the output position.
; The text is measured first and then that many bytes are copied, so that a
; text that overlaps the output (even one that the copy writes over, NUL
; included) stores a bounded number of bytes.
; In: DI the output position, DX the store limit. Out: DI past the stored.
copy_str:
  pop cx
  pop ax
  push ax
  push cx
; copy_ax: copy_str with the text in AX. Changes AX, CX.
copy_ax:
  push si
  mov si, ax
  call measure_si
  jcxz .end
.next:
  lodsb
  store_al
  loop .next
.end:
  pop si
  ret

; measure_si: the length of the text at SI, up to its NUL, in CX; FFFFh when
; no NUL lies within FFFFh bytes. Changes AX.
measure_si:
  push di
  mov di, si
  mov cx, 0FFFFh
  xor al, al
  repne scasb
  not cx                                ; NOT keeps ZF: set when the NUL was met
  jnz .unterminated
  dec cx
.unterminated:
  pop di
  ret

; fill_chars(fill, count): stores count copies of fill at the output position.
; In: DI the output position, DX the store limit. Out: DI past the stored.
fill_chars:
  push bp
  mov bp, sp
  mov al, byte arg1
  mov cx, arg2
  pop bp
; fill_al: fill_chars with the fill in AL and the count in CX. Changes CX.
fill_al:
  push dx
  sub dx, di                            ; room before the limit
  cmp cx, dx
  jbe .count_ok
  mov cx, dx
.count_ok:
  pop dx
  rep stosb
  ret

; copy_padded(text, width, left, fill): places the text in a field of width
; characters at the output position: a width of 0, or the text's own
; length, gives the text; a shorter text is filled up before it (after it
; when left is not 0); a longer one is cut to its first characters (its last
; when left is not 0).
; In: DI the output position, DX the store limit. Out: DI past the stored.
copy_padded:
  push bp
  mov bp, sp
  push si
  mov si, arg1
  mov cx, arg2
  jcxz .whole
  call measure_si                       ; the text's length
  mov ax, arg2
  sub ax, cx                            ; width - length
  je .whole
  jb .cut
  mov cx, ax
  cmp arg3, 0
  jne .left
  mov al, byte arg4
  call fill_al
.whole:
  mov ax, si
  call copy_ax
  jmp .end
.left:
  push cx
  mov ax, si
  call copy_ax
  pop cx
  mov al, byte arg4
  call fill_al
  jmp .end
.cut:
  cmp arg3, 0
  je .first
  add si, cx
  sub si, arg2                          ; the last width characters
.first:
  mov cx, arg2
.cut_next:
  lodsb
  store_al
  loop .cut_next
.end:
  pop si
  pop bp
  ret

; utoa_dec(value, pos): the value's decimal digits at pos, by subtraction of
; the powers in pow10_table, then a NUL. Changes AX, CX.
utoa_dec:
  push bp
  mov bp, sp
  push di
  push bx
  mov ax, arg1
  mov di, arg2
  mov bx, pow10_table
.power:
  mov cl, '0'
.subtract:
  cmp ax, [bx]
  jb .digit
  sub ax, [bx]
  inc cl
  jmp .subtract
.digit:
  cmp cl, '0'
  jne .write
  cmp di, arg2
  je .skip                              ; no leading zeros
.write:
  mov [di], cl
  inc di
.skip:
  inc bx
  inc bx
  cmp bx, pow10_table + 8
  jne .power
  add al, '0'                           ; the units, always
  stosb
  mov byte [di], 0
  pop bx
  pop di
  pop bp
  ret

; utoa_hex(value, pos): four upper-case hexadecimal digits at pos, then a
; NUL. Changes AX, CX.
utoa_hex:
  push bp
  mov bp, sp
  push di
  mov di, arg2
  mov al, byte [bp + 5]
  call hex_byte_al
  mov al, byte arg1
  call hex_byte_al
  mov byte [di], 0
  pop di
  pop bp
  ret

; hex_byte(value, pos): two hexadecimal digits of the low 8 bits at pos.
; Out: AX the position after them. Changes CX.
hex_byte:
  push bp
  mov bp, sp
  push di
  mov al, byte arg1
  mov di, arg2
  call hex_byte_al
  jmp hex_position

; hex_digit(value, pos): the hexadecimal digit of the low 4 bits at pos.
; Out: AX the position after it.
hex_digit:
  push bp
  mov bp, sp
  push di
  mov al, byte arg1
  mov di, arg2
  call hex_digit_al
hex_position:
  mov ax, di
  pop di
  pop bp
  ret

; hex_byte_al: the two digits of AL at DI, DI past them. Changes AX, CL.
hex_byte_al:
  mov ah, al
  mov cl, 4
  shr al, cl
  call hex_digit_al
  mov al, ah
; hex_digit_al: the digit of AL's low 4 bits at DI, DI past it. Changes AL.
hex_digit_al:
  and al, 0Fh
  cmp al, 10
  jb .decimal
  add al, 'A' - '0' - 10
.decimal:
  add al, '0'
  stosb
  ret
