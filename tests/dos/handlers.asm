; HANDLERS.COM: handlers of its own behind the vector table. Its divide-error
; handler returns past the DIV (the 8086 pushes the next instruction's
; address); its INT 21h hook counts each call and chains to the model's
; entry. Writes "chained" and ends with 16 * divides + hooked calls (11h).
CPU 8086
BITS 16
ORG 100h

  xor ax, ax
  mov es, ax
  mov word [es:0 * 4], divide_handler
  mov [es:0 * 4 + 2], cs
  mov ax, [es:21h * 4]
  mov [old_dos], ax
  mov ax, [es:21h * 4 + 2]
  mov [old_dos + 2], ax
  mov word [es:21h * 4], dos_hook
  mov [es:21h * 4 + 2], cs

  mov ax, 1
  xor cl, cl
  div cl                      ; to the handler, and back here
  mov dx, message
  mov ah, 09h
  int 21h                     ; through the hook

  mov al, [divides]
  mov cl, 4
  shl al, cl
  add al, [hooked]
  mov ah, 4Ch
  int 21h

divide_handler:
  inc byte [cs:divides]
  iret

dos_hook:
  inc byte [cs:hooked]
  pushf
  call far [cs:old_dos]
  retf 2                      ; keeps the flags the service returned

divides db 0
hooked db 0
old_dos dd 0
message db "chained$"
