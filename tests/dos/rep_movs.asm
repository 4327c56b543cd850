; REPMOVS.COM: one REP MOVSB of 1,000 rounds among six other instructions.
CPU 8086
BITS 16
ORG 100h
  mov cx, 1000
  mov si, 200h
  mov di, 800h
  cld
  rep movsb
  mov ax, 4C00h
  int 21h
