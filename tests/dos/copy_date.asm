; COPYDATE.COM: copies SRC.TXT to DST.TXT with 3Fh and 40h and gives the copy
; the original's date and time (57h); return code 0, or the failing step.
CPU 8086
BITS 16
ORG 100h

  mov ax, 3D00h
  mov dx, source
  int 21h
  mov bl, 1
  jc fail
  mov [in_handle], ax
  mov ah, 3Ch
  xor cx, cx
  mov dx, target
  int 21h
  mov bl, 2
  jc fail
  mov [out_handle], ax
.copy:
  mov ah, 3Fh
  mov bx, [in_handle]
  mov cx, 512
  mov dx, buffer
  int 21h
  mov bl, 3
  jc fail
  test ax, ax
  jz .copied
  mov cx, ax
  mov ah, 40h
  mov bx, [out_handle]
  mov dx, buffer
  int 21h
  mov bl, 4
  jc fail
  jmp .copy
.copied:
  mov ax, 5700h               ; the original's date and time
  mov bx, [in_handle]
  int 21h
  mov bl, 5
  jc fail
  mov ax, 5701h               ; on the copy
  mov bx, [out_handle]
  int 21h
  mov bl, 6
  jc fail
  mov ah, 3Eh
  mov bx, [out_handle]
  int 21h
  mov ah, 3Eh
  mov bx, [in_handle]
  int 21h
  mov bl, 0
fail:
  mov al, bl
  mov ah, 4Ch
  int 21h

source db 'SRC.TXT', 0
target db 'DST.TXT', 0
in_handle dw 0
out_handle dw 0
buffer:
