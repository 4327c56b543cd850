; TSR.COM: ends staying resident (INT 21h 31h) with return code 5.
CPU 8086
BITS 16
ORG 100h
  mov ax, 3105h
  mov dx, 10h                 ; paragraphs to keep
  int 21h
