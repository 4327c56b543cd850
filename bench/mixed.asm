; MIXED.COM: a mixed loop of 50 million instructions (ALU operations, a
; write to another segment, a short REP MOVSB, a call and return), then
; return code 0.
CPU 8086
BITS 16
ORG 100h

  mov ax, cs
  add ax, 1000h
  mov es, ax                  ; 64 KiB above: other pages
  mov bp, 33334
outer:
  mov cx, 100
inner:
  add ax, bx
  xor dx, ax
  sub bx, 3
  and dx, 0FFh
  mov [es:bx], ax
  push cx
  mov si, source
  mov di, 200h
  mov cx, 4
  rep movsb
  pop cx
  call step
  loop inner
  dec bp
  jnz outer
  mov ax, 4C00h
  int 21h

step:
  inc bx
  ret

source db "abcd"
