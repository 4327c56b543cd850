; BREAKH.COM: sets an INT 23h handler of its own (25h) that counts and
; returns; reads a key with 08h, which Ctrl-C interrupts and which then
; runs again; writes the count and the key; return code 0.
CPU 8086
BITS 16
ORG 100h

  mov ax, 2523h
  mov dx, handler
  int 21h
  mov ah, 08h
  int 21h
  mov bl, al
  mov dl, [count]
  add dl, '0'
  mov ah, 02h
  int 21h
  mov dl, bl
  mov ah, 02h
  int 21h
  mov ax, 4C00h
  int 21h

handler:
  inc byte [cs:count]
  iret

count db 0
