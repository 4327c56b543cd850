; NOSERV.COM: asks DOS for a function the model does not offer.
CPU 8086
BITS 16
ORG 100h
  mov ah, 30h                 ; get DOS version
  int 21h
  ret
