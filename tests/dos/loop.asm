; LOOP.COM: about 6.6 million instructions of counting, then return code 0.
CPU 8086
BITS 16
ORG 100h
  mov dx, 100
outer:
  xor cx, cx                  ; 65,536 rounds
inner:
  loop inner
  dec dx
  jnz outer
  mov ax, 4C00h
  int 21h
