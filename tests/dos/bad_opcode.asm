; BADOP.COM: an opcode no x86 defines (0Fh FFh), which the CPU refuses.
CPU 8086
BITS 16
ORG 100h
  nop
  db 0Fh, 0FFh
  ret
