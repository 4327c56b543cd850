; KID.COM: a child that ends the way the first character of its tail says:
;   x  INT 21h 4Ch with return code 4     i  INT 20h
;   r  a near return to its prefix        c  reads a key with 08h (Ctrl-C ends it)
;   w  writes "kid" to handle 1, then 4Ch with 0
;   0-9  runs KID.COM with the digit one less (0: ends with 10h), then ends
;        with the child's return code plus 1: three deep from "2"
CPU 8086
BITS 16
ORG 100h

  mov sp, stack_top
  mov al, [82h]               ; the tail's first character, after its space
  cmp al, 'x'
  je .code4
  cmp al, 'i'
  je .int20
  cmp al, 'r'
  je .ret
  cmp al, 'c'
  je .key
  cmp al, 'w'
  je .write
  cmp al, '0'
  je .deepest
  jb .code4
  cmp al, '9'
  ja .code4
  ; a digit above 0: run KID.COM one level deeper
  dec al
  mov [child_digit], al
  mov ah, 4Ah
  mov bx, 100h
  int 21h
  mov [parameters + 4], cs
  mov [parameters + 8], cs
  mov [parameters + 12], cs
  push cs
  pop es
  mov bx, parameters
  mov dx, kid_com
  mov ax, 4B00h
  int 21h
  jc .code4
  mov ah, 4Dh
  int 21h
  inc al
  mov ah, 4Ch
  int 21h
.deepest:
  mov ax, 4C10h
  int 21h
.code4:
  mov ax, 4C04h
  int 21h
.int20:
  int 20h
.ret:
  mov sp, 0FFFEh              ; the zero word DOS left at the top of the segment
  ret
.key:
  mov ah, 08h
  int 21h
  mov ax, 4C00h
  int 21h
.write:
  mov ah, 40h
  mov bx, 1
  mov cx, 3
  mov dx, kid_text
  int 21h
  mov ax, 4C00h
  int 21h

kid_com db 'KID.COM', 0
kid_text db 'kid'
child_tail db 2, ' '
child_digit db '0', 13
parameters:
  dw 0
  dw child_tail, 0
  dw fcb, 0
  dw fcb, 0
fcb times 16 db 0
  times 256 db 0
stack_top:
