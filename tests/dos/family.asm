; FAMILY.COM: runs KID.COM once for each way a child ends and writes what
; 4Dh says of each, in hex, one a line: "0004" (4Ch, code 4), "0000" (INT
; 20h), "0000" (a return to the prefix), "0100" (Ctrl-C), "0012" (three
; deep: the deepest ends with 10h, each above it adds 1). Then runs KID.COM "w" with handle 1 put on
; OUT.TXT (46h), and puts handle 1 back. Ends with 0, or 1 when the free
; memory or handle 1 is not as it was.
CPU 8086
BITS 16
ORG 100h

  mov sp, stack_top
  mov [parameters + 4], cs
  mov [parameters + 8], cs
  mov [parameters + 12], cs
  mov ah, 4Ah
  mov bx, 100h
  int 21h
  call largest_free
  mov [free_before], bx

  mov si, tails
.next:
  mov al, [si]
  test al, al
  jz .redirect
  mov [child_first], al
  inc si
  call run_kid
  mov ah, 4Dh
  int 21h
  call show_hex
  jmp .next

.redirect:
  mov ah, 45h                 ; keep standard output
  mov bx, 1
  int 21h
  mov [saved_out], ax
  mov ah, 3Ch
  xor cx, cx
  mov dx, out_txt
  int 21h
  mov bx, ax
  mov [file], ax
  mov ah, 46h                 ; OUT.TXT as handle 1
  mov cx, 1
  int 21h
  mov byte [child_first], 'w'
  call run_kid
  mov ah, 46h                 ; standard output back
  mov bx, [saved_out]
  mov cx, 1
  int 21h
  mov ah, 3Eh
  mov bx, [saved_out]
  int 21h
  mov ah, 3Eh
  mov bx, [file]
  int 21h

  mov ax, 4400h               ; handle 1 is the console again
  mov bx, 1
  int 21h
  test dl, 80h
  jz .wrong
  call largest_free
  cmp bx, [free_before]
  jne .wrong
  mov ax, 4C00h
  int 21h
.wrong:
  mov ax, 4C01h
  int 21h

run_kid:
  push cs
  pop es
  mov bx, parameters
  mov dx, kid_com
  mov ax, 4B00h
  int 21h
  ret

largest_free:
  mov ah, 48h
  mov bx, 0FFFFh
  int 21h
  ret

; show_hex: AX as four hex digits and a line end, through 02h.
show_hex:
  mov cx, 4
.digit:
  push cx
  mov cl, 4
  rol ax, cl
  push ax
  and al, 0Fh
  add al, '0'
  cmp al, '9'
  jbe .put
  add al, 'A' - '9' - 1
.put:
  mov dl, al
  mov ah, 02h
  int 21h
  pop ax
  pop cx
  loop .digit
  mov dl, 13
  mov ah, 02h
  int 21h
  mov dl, 10
  mov ah, 02h
  int 21h
  ret

tails db 'x', 'i', 'r', 'c', '2', 0
kid_com db 'KID.COM', 0
out_txt db 'OUT.TXT', 0
child_tail db 2, ' '
child_first db 'x', 13
parameters:
  dw 0
  dw child_tail, 0
  dw fcb, 0
  dw fcb, 0
fcb times 16 db 0
free_before dw 0
saved_out dw 0
file dw 0
  times 256 db 0
stack_top:
