; WHERE.COM: writes its own full name, which DOS puts after the environment
; (past the empty text and the count word), and ends with return code 0.
CPU 8086
BITS 16
ORG 100h

  mov es, [2Ch]               ; the environment's segment
  xor di, di
  xor al, al
  cld
.next_text:
  cmp byte [es:di], 0
  je .after_texts
  mov cx, 0FFFFh
  repne scasb                 ; past this NAME=value and its NUL
  jmp .next_text
.after_texts:
  add di, 3                   ; the empty text's NUL and the count word
.show:
  mov dl, [es:di]
  test dl, dl
  jz .done
  mov ah, 02h
  int 21h
  inc di
  jmp .show
.done:
  mov ax, 4C00h
  int 21h
