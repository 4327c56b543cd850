; SORT.COM: real work for the benchmark. Four times over: makes 16,384
; pseudo-random words, writes them to SORT.DAT on the current drive, reads
; them back into another segment, Shell-sorts them there, checks that they
; are in order and that their sum is the one written, and writes them to
; SORTED.DAT. Then prints the last sum and returns 0, or prints what went
; wrong and returns 1.
CPU 8086
BITS 16
ORG 100h

words     equ 16384
bytes     equ words * 2
rounds    equ 4

  mov ax, cs
  add ax, 1000h
  mov [made_seg], ax          ; 64 KiB above: the words as made
  add ax, 1000h
  mov [read_seg], ax          ; 128 KiB above: the words as read and sorted
  mov word [seed], 2024
  mov byte [round], rounds

one_round:
  ; Make the words and their sum.
  mov es, [made_seg]
  xor di, di
  mov cx, words
  xor bx, bx
  mov ax, [seed]
make:
  mov dx, 25173               ; seed = seed * 25173 + 13849
  mul dx
  add ax, 13849
  stosw
  add bx, ax
  loop make
  mov [seed], ax
  mov [sum], bx

  ; Write them out and read them back.
  mov dx, data_name
  mov si, [made_seg]
  call write_file
  jc failed_file
  mov ax, 3D00h               ; open for reading
  mov dx, data_name
  int 21h
  jc failed_file
  mov bx, ax
  push ds
  mov ds, [cs:read_seg]
  xor dx, dx
  mov cx, bytes
  mov ah, 3Fh
  int 21h
  pop ds
  jc failed_file
  cmp ax, bytes
  jne failed_file
  mov ah, 3Eh
  int 21h

  call shell_sort

  ; In order, and the same sum.
  mov es, [read_seg]
  xor si, si
  mov cx, words - 1
  mov bx, [es:si]
  mov dx, bx
check:
  add si, 2
  mov ax, [es:si]
  cmp ax, bx
  jb failed_order
  add dx, ax
  mov bx, ax
  loop check
  cmp dx, [sum]
  jne failed_order

  mov dx, sorted_name
  mov si, [read_seg]
  call write_file
  jc failed_file
  dec byte [round]
  jnz one_round

  mov ax, [sum]
  mov di, sum_text
  call hex_word
  mov dx, done_text
  mov ah, 9
  int 21h
  mov ax, 4C00h
  int 21h

failed_file:
  mov dx, file_text
  jmp failed
failed_order:
  mov dx, order_text
failed:
  mov ah, 9
  int 21h
  mov ax, 4C01h
  int 21h

; write_file: creates the file named at DS:DX and writes the 32 KiB at
; SI:0 to it. Out: CF set on any error. Changes AX, BX, CX, DX.
write_file:
  mov ah, 3Ch
  xor cx, cx
  int 21h
  jc .done
  mov bx, ax
  push ds
  mov ds, si
  xor dx, dx
  mov cx, bytes
  mov ah, 40h
  int 21h
  pop ds
  jc .done
  cmp ax, bytes
  jne .short
  mov ah, 3Eh
  int 21h
  ret
.short:
  stc
.done:
  ret

; shell_sort: sorts the words at read_seg:0 in ascending order, with the
; gaps 3h+1 (1, 4, 13, 40, ...). Changes AX, BX, CX, DX, SI, DI, BP, ES.
shell_sort:
  mov es, [read_seg]
  mov ax, 1
.grow:
  mov [gap], ax               ; the largest gap below a third of the count
  mov dx, 3
  mul dx
  inc ax
  cmp ax, words / 3
  jbe .grow
.gap:
  mov bp, [gap]
  add bp, bp                  ; the gap in bytes
  mov si, bp                  ; i = gap
.outer:
  mov ax, [es:si]             ; v = a[i]
  mov di, si                  ; j = i
.inner:
  mov bx, di
  sub bx, bp                  ; j - gap
  jb .place
  mov cx, [es:bx]
  cmp cx, ax
  jbe .place
  mov [es:di], cx
  mov di, bx
  jmp .inner
.place:
  mov [es:di], ax
  add si, 2
  cmp si, bytes
  jb .outer
  mov ax, [gap]               ; gap = (gap - 1) / 3
  cmp ax, 1
  je .sorted
  dec ax
  xor dx, dx
  mov cx, 3
  div cx
  mov [gap], ax
  jmp .gap
.sorted:
  ret

; hex_word: AX as four hexadecimal digits at DS:DI. Changes AX, CX, DX, DI.
hex_word:
  mov cx, 4
.digit:
  rol ax, 1
  rol ax, 1
  rol ax, 1
  rol ax, 1
  mov dl, al
  and dl, 0Fh
  add dl, '0'
  cmp dl, '9'
  jbe .put
  add dl, 'A' - '9' - 1
.put:
  mov [di], dl
  inc di
  loop .digit
  ret

data_name   db "SORT.DAT", 0
sorted_name db "SORTED.DAT", 0
done_text   db "sorted 16384 words 4 times, sum "
sum_text    db "0000", 13, 10, "$"
file_text   db "SORT: a file could not be written or read", 13, 10, "$"
order_text  db "SORT: the words came out of order", 13, 10, "$"

made_seg    dw 0
read_seg    dw 0
seed        dw 0
sum         dw 0
round       db 0
gap         dw 0
