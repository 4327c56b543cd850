; POPCS.COM: POP CS (0Fh), which only the 8086 has; CS stays as it was,
; so the program goes on and ends with return code 42.
CPU 8086
BITS 16
ORG 100h
  push cs
  db 0Fh                      ; POP CS
  mov ax, 4C2Ah
  int 21h
