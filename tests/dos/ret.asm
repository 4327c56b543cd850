; RET.COM: a near return as its first instruction ends it through the INT 20h
; of its prefix, with return code 0.
CPU 8086
BITS 16
ORG 100h
  ret
