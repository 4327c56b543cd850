; SPIN.COM: never ends; only the instruction budget stops it.
CPU 8086
BITS 16
ORG 100h
forever:
  jmp forever
