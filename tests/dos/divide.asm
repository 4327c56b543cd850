; DIVIDE.COM: divides by zero.
CPU 8086
BITS 16
ORG 100h
  mov ax, 1
  xor cl, cl
  div cl
  ret
