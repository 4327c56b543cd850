; DIR.COM: lists the current folder with 4Eh and 4Fh, folders included,
; one name a line, a folder's followed by "\"; return code 0.
CPU 8086
BITS 16
ORG 100h

  mov ah, 1Ah                 ; the transfer area
  mov dx, area
  int 21h
  mov ah, 4Eh
  mov cx, 10h                 ; folders too
  mov dx, pattern
  int 21h
.found:
  jc .done
  mov si, area + 1Eh
.name:
  lodsb
  test al, al
  jz .end_of_name
  mov dl, al
  mov ah, 02h
  int 21h
  jmp .name
.end_of_name:
  test byte [area + 15h], 10h
  jz .line
  mov dl, '\'
  mov ah, 02h
  int 21h
.line:
  mov dx, crlf
  mov ah, 09h
  int 21h
  mov ah, 4Fh
  int 21h
  jmp .found
.done:
  mov ax, 4C00h
  int 21h

pattern db '*.*', 0
crlf db 13, 10, '$'
area times 43 db 0
