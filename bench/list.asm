; LIST.COM: the current folder listed through 4Eh/4Fh, as DIR lists it:
; every entry, folders too. Returns 0 when it found at least one, else 1.
CPU 8086
BITS 16
ORG 100h

  mov ah, 4Eh
  mov cx, 10h                   ; folders too
  mov dx, all
  int 21h
  mov al, 1
  jc done
next:
  mov ah, 4Fh
  int 21h
  jnc next
  mov al, 0
done:
  mov ah, 4Ch
  int 21h

all db '*.*', 0
