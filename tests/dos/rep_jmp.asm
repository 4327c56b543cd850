; REPJMP.COM: a jump to itself behind a REP prefix, which repeats nothing:
; only the instruction budget stops it.
CPU 8086
BITS 16
ORG 100h
forever:
  rep
  jmp short forever
