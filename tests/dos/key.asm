; KEY.COM: reads a key through the BIOS and echoes its character through
; DOS. With the tail " spin" it then runs until the budget stops it;
; otherwise it ends with the character as its return code.
CPU 8086
BITS 16
ORG 100h
  mov ah, 00h                   ; read key
  int 16h
  push ax
  mov dl, al
  mov ah, 02h                   ; character output
  int 21h
  pop ax
  cmp byte [82h], 's'
  je spin
  mov ah, 4Ch
  int 21h
spin:
  jmp spin
