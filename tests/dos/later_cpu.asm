; LATER.COM: its second instruction is one the 8086 does not have.
CPU 186
BITS 16
ORG 100h
  nop
  push word 1234h             ; PUSH immediate, an 80186 instruction
  ret
