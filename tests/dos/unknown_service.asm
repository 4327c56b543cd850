; NOSERV.COM: asks DOS for a function the model does not offer.
CPU 8086
BITS 16
ORG 100h
  mov ah, 0Fh                 ; open a file through an FCB
  int 21h
  ret
