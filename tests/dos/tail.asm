; TAIL.COM: writes its command tail to standard output, unchanged, and
; ends with the tail's length as its return code.
CPU 8086
BITS 16
ORG 100h

tail_length equ 80h
tail_text   equ 81h

  mov ah, 40h                 ; write to a handle
  mov bx, 1                   ; standard output
  xor ch, ch
  mov cl, [tail_length]
  mov dx, tail_text
  int 21h
  mov ah, 4Ch
  mov al, [tail_length]
  int 21h
