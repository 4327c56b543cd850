; COPY.COM: copies handle 0 to handle 1 with 3Fh and 40h, 512 bytes at a
; time, until a read gives 0 bytes; return code 0, or 1 when a call fails.
CPU 8086
BITS 16
ORG 100h

next:
  mov ah, 3Fh
  xor bx, bx
  mov cx, 512
  mov dx, buffer
  int 21h
  jc failed
  test ax, ax
  jz done
  mov cx, ax
  mov ah, 40h
  mov bx, 1
  mov dx, buffer
  int 21h
  jc failed
  jmp next
done:
  mov ax, 4C00h
  int 21h
failed:
  mov ax, 4C01h
  int 21h

buffer:
