; FLOOD.COM: writes 200 blocks of 1,000 bytes ("0" to "9" over and over) to
; handle 1, then ends with return code 0 (1 when a write fails or falls short).
CPU 8086
BITS 16
ORG 100h

  mov di, block
  mov cx, 1000
  mov al, '0'
.fill:
  stosb
  inc al
  cmp al, '9' + 1
  jne .same
  mov al, '0'
.same:
  loop .fill
  mov si, 200
.write:
  mov ah, 40h
  mov bx, 1
  mov cx, 1000
  mov dx, block
  int 21h
  jc .failed
  cmp ax, 1000
  jne .failed
  dec si
  jnz .write
  mov ax, 4C00h
  int 21h
.failed:
  mov ax, 4C01h
  int 21h

block:
