; PARENT.COM: shrinks its block, then runs children through EXEC (4Bh 00h):
; TAIL.COM with the tail " hi there" (it writes the tail and ends with its
; length), RELOC.EXE (it writes "relocated, far call" and ends with 2Ah) and
; a missing NONE.COM; checks each return code through 4Dh (given once), and
; that memory is as it was after each child. Return code 0, or the step
; that went wrong.
CPU 8086
BITS 16
ORG 100h

  mov sp, stack_top
  mov [parameters + 4], cs    ; the far pointers' segments
  mov [parameters + 8], cs
  mov [parameters + 12], cs
  mov ah, 4Ah                 ; keep 4 KiB: this program and its stack
  mov bx, 100h
  int 21h                     ; ES is the prefix at the start
  mov al, 1
  jc fail
  call largest_free
  mov [free_before], bx

  mov dx, tail_com
  call run_child
  mov al, 2
  jc fail
  mov ah, 4Dh
  int 21h
  cmp ax, 9                   ; ended normally, with the tail's length
  mov al, 3
  jne fail
  mov ah, 4Dh
  int 21h
  test ax, ax                 ; given once
  mov al, 4
  jnz fail
  call largest_free
  cmp bx, [free_before]
  mov al, 5
  jne fail

  mov dx, reloc_exe
  call run_child
  mov al, 6
  jc fail
  mov ah, 4Dh
  int 21h
  cmp ax, 2Ah
  mov al, 7
  jne fail
  call largest_free
  cmp bx, [free_before]
  mov al, 8
  jne fail

  mov dx, none_com
  call run_child
  mov cx, ax
  mov al, 9
  jnc fail
  cmp cx, 2                   ; file not found
  mov al, 10
  jne fail
  mov al, 0
fail:
  mov ah, 4Ch
  int 21h

; run_child: EXEC of the program named at DX with the parameter block.
run_child:
  push cs
  pop es
  mov bx, parameters
  mov ax, 4B00h
  int 21h
  ret

; largest_free: BX the largest free block, from a 48h that asks for too much.
largest_free:
  mov ah, 48h
  mov bx, 0FFFFh
  int 21h
  ret

tail_com  db 'TAIL.COM', 0
reloc_exe db 'RELOC.EXE', 0
none_com  db 'NONE.COM', 0
tail      db 9, ' hi there', 13
parameters:
  dw 0                        ; a copy of this program's environment
  dw tail, 0                  ; the command tail (segments filled in at the start)
  dw fcb, 0
  dw fcb, 0
fcb times 16 db 0
free_before dw 0
  times 256 db 0
stack_top:
