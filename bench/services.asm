; SERVICES.COM: the work DOS services and the string instructions do, one
; kind a run, chosen by the tail's first letter:
;   f  16 MB written to a file in 512-byte records, read back, deleted
;   F  the same in 32 KiB records
;   c  1,048,576 characters to standard output through 02h, one a call
;   w  4 MB to standard output through 40h in 64-byte records
;   m  50,000 rounds of two 48h allocations and their 49h frees, twice over
;   t  1,048,576 calls of 2Ch
;   r  REP STOSW, MOVSW, LODSW, REPE CMPSW and REPNE SCASW over 64 KiB, 256 times
;   v  262,144 characters through INT 10h's teletype (0Eh), in lines
; Ends with 0, or with 1 when a service failed.
CPU 8086
BITS 16
ORG 100h

record_buffer equ 8000h

start:
  mov ah, 4Ah                 ; keep 64 KiB: the rest is for 48h
  mov bx, 1000h
  int 21h
  jc failed
  mov al, [82h]
  cmp al, 'f'
  je file_small
  cmp al, 'F'
  je file_large
  cmp al, 'c'
  je characters
  cmp al, 'w'
  je records_out
  cmp al, 'm'
  je memory_churn
  cmp al, 't'
  je time_calls
  cmp al, 'r'
  je strings
  cmp al, 'v'
  je teletype
failed:
  mov ax, 4C01h
  int 21h
done:
  mov ax, 4C00h
  int 21h

file_small:
  mov word [record_size], 512
  mov word [records], 32768
  jmp file_io
file_large:
  mov word [record_size], 32768
  mov word [records], 512
file_io:
  mov ah, 3Ch
  xor cx, cx
  mov dx, file_name
  int 21h
  jc failed
  mov bx, ax
  mov si, [records]
.write:
  mov ah, 40h
  mov cx, [record_size]
  mov dx, record_buffer
  int 21h
  jc failed
  cmp ax, cx
  jne failed
  dec si
  jnz .write
  mov ah, 3Eh
  int 21h
  mov ax, 3D00h
  mov dx, file_name
  int 21h
  jc failed
  mov bx, ax
  mov si, [records]
.read:
  mov ah, 3Fh
  mov cx, [record_size]
  mov dx, record_buffer
  int 21h
  jc failed
  cmp ax, cx
  jne failed
  dec si
  jnz .read
  mov ah, 3Eh
  int 21h
  mov ah, 41h
  mov dx, file_name
  int 21h
  jc failed
  jmp done

characters:
  xor si, si
  mov di, 16
.next:
  mov ah, 02h
  mov dl, 'x'
  int 21h
  dec si
  jnz .next
  dec di
  jnz .next
  jmp done

records_out:
  xor si, si                  ; 65,536 records of 64 bytes
.next:
  mov ah, 40h
  mov bx, 1
  mov cx, 64
  mov dx, line
  int 21h
  jc failed
  dec si
  jnz .next
  jmp done

memory_churn:
  mov si, 50000
.next:
  mov ah, 48h
  mov bx, 16
  int 21h
  jc failed
  mov di, ax
  mov ah, 48h
  mov bx, 32
  int 21h
  jc failed
  mov bp, ax
  mov ah, 49h
  mov es, di
  int 21h
  jc failed
  mov ah, 49h
  mov es, bp
  int 21h
  jc failed
  mov ah, 48h
  mov bx, 32
  int 21h
  jc failed
  mov di, ax
  mov ah, 48h
  mov bx, 16
  int 21h
  jc failed
  mov bp, ax
  mov ah, 49h
  mov es, bp
  int 21h
  jc failed
  mov ah, 49h
  mov es, di
  int 21h
  jc failed
  dec si
  jnz .next
  jmp done

time_calls:
  xor si, si
  mov di, 16
.next:
  mov ah, 2Ch
  int 21h
  dec si
  jnz .next
  dec di
  jnz .next
  jmp done

strings:
  mov ah, 48h                 ; two 64 KiB areas
  mov bx, 1000h
  int 21h
  jc failed
  mov [area_a], ax
  mov ah, 48h
  mov bx, 1000h
  int 21h
  jc failed
  mov [area_b], ax
  cld
  mov bp, 256
.round:
  mov es, [area_a]
  xor di, di
  mov ax, 1234h
  mov cx, 8000h
  rep stosw
  mov ds, [cs:area_a]
  mov es, [cs:area_b]
  xor si, si
  xor di, di
  mov cx, 8000h
  rep movsw
  xor si, si
  mov cx, 8000h
  rep lodsw
  xor si, si
  xor di, di
  mov cx, 8000h
  repe cmpsw
  jne .bad
  xor di, di
  mov ax, 5678h
  mov cx, 8000h
  repne scasw
  je .bad
  push cs
  pop ds
  dec bp
  jnz .round
  jmp done
.bad:
  push cs
  pop ds
  jmp failed

teletype:
  mov si, 3277                ; 3,277 lines of 78 characters and CR LF: 262,160
.line:
  mov cx, 78
.char:
  mov ax, 0E2Eh
  xor bx, bx
  int 10h
  loop .char
  mov ax, 0E0Dh
  int 10h
  mov ax, 0E0Ah
  int 10h
  dec si
  jnz .line
  jmp done

file_name: db "SERVICES.DAT", 0
line: times 62 db 'w'
      db 13, 10
record_size: dw 0
records: dw 0
area_a: dw 0
area_b: dw 0
