; PRINT.COM: sends "OK" to printer 0 through the BIOS and ends with the
; status of the last request as its return code.
CPU 8086
BITS 16
ORG 100h
  mov si, text
  mov cx, 2
next:
  mov ah, 00h                   ; print character
  lodsb
  xor dx, dx                    ; printer 0
  int 17h
  loop next
  mov al, ah
  mov ah, 4Ch
  int 21h
text db 'OK'
