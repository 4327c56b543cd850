; BREAK.COM: a one-byte INT 3, which the model does not offer.
CPU 8086
BITS 16
ORG 100h
  nop
  int3
  ret
