; WHICHCPU.COM: the classic checks a program makes to learn whether it runs
; on an 8086. Writes one line per check, "8086" or "later", and ends with 86
; when all three say 8086.
CPU 8086
BITS 16
ORG 100h

  xor bp, bp                  ; checks that said 8086

  ; PUSH SP: the 8086 pushes SP as it is after the push.
  push sp
  pop bx
  xor ax, ax
  cmp bx, sp
  je .push_done
  inc ax
.push_done:
  mov dx, push_sp
  call report

  ; FLAGS bits 12-15 read as 1 on the 8086, whatever POPF gave them.
  pushf
  pop bx
  and bx, 0FFFh
  push bx
  popf
  pushf
  pop bx
  xor ax, ax
  and bx, 0F000h
  cmp bx, 0F000h
  jne .flags_done
  inc ax
.flags_done:
  mov dx, flags
  call report

  ; A shift by CL = 33: the 8086 shifts 33 times, later processors once.
  mov bx, 1
  mov cl, 33
  shl bx, cl
  xor ax, ax
  test bx, bx
  jnz .shift_done
  inc ax
.shift_done:
  mov dx, shift
  call report

  mov ax, 4C00h
  cmp bp, 3
  jne .end
  mov al, 86
.end:
  int 21h

; AX = 1 when the check said 8086. Writes the text at DX, then the verdict.
report:
  add bp, ax
  push ax
  mov ah, 09h
  int 21h
  pop ax
  mov dx, later
  test ax, ax
  jz .write
  mov dx, is_8086
.write:
  mov ah, 09h
  int 21h
  ret

push_sp db "PUSH SP: $"
flags db "FLAGS: $"
shift db "SHL by 33: $"
is_8086 db "8086", 13, 10, "$"
later db "later", 13, 10, "$"
