; TRAP.COM: single-steps seven instructions with a trap handler of its own
; and ends with the number of traps it counted (7).
CPU 8086
BITS 16
ORG 100h

  xor ax, ax
  mov es, ax
  mov word [es:1 * 4], trap_handler
  mov [es:1 * 4 + 2], cs

  pushf
  pop ax
  or ah, 1                    ; TF
  push ax
  popf                        ; no trap after the POPF that sets TF
  nop                         ; 1
  nop                         ; 2
  pushf                       ; 3
  pop ax                      ; 4
  and ah, 0FEh                ; 5
  push ax                     ; 6
  popf                        ; 7: it began with TF set
  nop
  mov al, [count]
  mov ah, 4Ch
  int 21h

trap_handler:
  inc byte [cs:count]
  iret

count db 0
