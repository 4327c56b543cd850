; CONIN.COM: reads a character through DOS function 08h and ends with it as
; its return code; Ctrl-C ends it through DOS instead.
CPU 8086
BITS 16
ORG 100h
  mov ah, 08h
  int 21h
  mov ah, 4Ch
  int 21h
