; TINY.COM: ends at once with return code 0.
CPU 8086
BITS 16
ORG 100h
  mov ax, 4C00h
  int 21h
