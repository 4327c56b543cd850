; HALT.COM: HLT, with no interrupt ever to wake the CPU.
CPU 8086
BITS 16
ORG 100h
  hlt
  ret
