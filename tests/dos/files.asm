; FILES.COM: the DOS file services on drive C:. It makes NOTES.TXT holding
; "hello, disk!", reads parts of it back, finds MISSING.TXT missing, deletes
; OLD.TXT and writes "disk" then "hello" to standard output. Return code 0,
; or the number of the step that went wrong.
CPU 8086
BITS 16
ORG 100h

  mov ah, 3Ch                   ; create
  xor cx, cx
  mov dx, notes
  int 21h
  mov bl, 1
  jc fail
  mov [handle], ax

  mov ah, 40h                   ; write
  mov bx, [handle]
  mov cx, text_length
  mov dx, text
  int 21h
  mov bl, 2
  jc fail
  cmp ax, text_length
  jne fail

  mov ax, 4200h                 ; seek from the start
  mov bx, [handle]
  xor cx, cx
  mov dx, 7
  int 21h
  mov bl, 3
  jc fail
  cmp ax, 7
  jne fail

  mov ah, 3Fh                   ; read
  mov bx, [handle]
  mov cx, 4
  mov dx, buffer
  int 21h
  mov bl, 4
  jc fail
  cmp ax, 4
  jne fail

  mov ah, 3Eh                   ; close
  mov bx, [handle]
  int 21h
  mov bl, 5
  jc fail

  mov ax, 3D00h                 ; open for reading
  mov dx, notes
  int 21h
  mov bl, 6
  jc fail
  mov [handle], ax
  mov ah, 3Fh
  mov bx, [handle]
  mov cx, 5
  mov dx, buffer + 4
  int 21h
  mov bl, 7
  jc fail
  cmp ax, 5
  jne fail
  mov ah, 3Eh
  mov bx, [handle]
  int 21h

  mov ax, 3D00h                 ; a file that is not there
  mov dx, missing
  int 21h
  mov bl, 8
  jnc fail
  cmp ax, 2                     ; file not found
  jne fail

  mov ah, 41h                   ; delete
  mov dx, old
  int 21h
  mov bl, 9
  jc fail

  mov ah, 40h
  mov bx, 1
  mov cx, 9
  mov dx, buffer
  int 21h
  mov bl, 0
fail:
  mov al, bl
  mov ah, 4Ch
  int 21h

notes   db 'C:\NOTES.TXT', 0
missing db 'MISSING.TXT', 0
old     db 'old.txt', 0
text    db 'hello, disk!'
text_length equ $ - text
handle  dw 0
buffer  times 9 db 0
