; SELFLOAD.COM: runs a routine, reads new code over it from C:PATCH.BIN with
; INT 21h 3Fh, and runs it again: the second call runs the new bytes. Ends
; with 16 * the first result + the second.
CPU 8086
BITS 16
ORG 100h

  call routine
  mov [first], al
  mov ax, 3D00h               ; open for reading
  mov dx, patch_name
  int 21h
  jc failed
  mov bx, ax
  mov ah, 3Fh
  mov cx, routine_size
  mov dx, routine
  int 21h
  jc failed
  mov ah, 3Eh
  int 21h
  call routine
  mov cl, 4
  mov ah, [first]
  shl ah, cl
  add al, ah
  mov ah, 4Ch
  int 21h
failed:
  mov ax, 4CFFh
  int 21h

routine:
  mov al, 1
  ret
routine_size equ $ - routine

first db 0
patch_name db "PATCH.BIN", 0
