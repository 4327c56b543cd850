; PRSETUP.COM: sends the 310-byte set-up block to printer 0 (LPT1), one
; BIOS print-character request per byte, never reading the status, then
; ends with return code 0. A COM program: DOS gives it all of a segment,
; and its stack at the segment's top stays inside what DOS gives.
CPU 8086
BITS 16
ORG 100h

bios_printer    equ 17h
print_character equ 00h
dos_interrupt   equ 21h
dos_terminate   equ 4Ch

; send_setup_block: the whole job.
send_setup_block:
  cld                                   ; a parent may have left DF set
  mov si, setup_block
  mov cx, setup_block_size
  xor dx, dx                            ; printer 0; the BIOS keeps DX, SI and CX
.next:
  lodsb
  mov ah, print_character
  int bios_printer
  loop .next
  mov ax, dos_terminate << 8            ; return code 0
  int dos_interrupt

ESC equ 1Bh
CSI equ 9Bh
SPC equ 20h                             ; the intermediate byte of SSU, SHS and SPI

setup_block:
;  bytes                                no. offset  written as    function
  db ESC, '<'                           ;  1     0    ESC "<"       private escape sequence
  db ESC, ';'                           ;  2     2    ESC ";"       private escape sequence
  db CSI, '2', SPC, 'I'                  ;  3     4    CSI "2 I"     SSU 2: the computer decipoint
  db CSI, '1', SPC, 'K'                  ;  4     8    CSI "1 K"     SHS 1: 12 characters per 25.4 mm
  db CSI, '1', 'u'                      ;  5    12    CSI "1u"      private, final byte 75h
  db CSI, '0', 'u'                      ;  6    15    CSI "0u"      private, final byte 75h
  db CSI, '9', '0', ';', '4', '5', SPC, 'G'  ;  7  18  CSI "90;45 G" SPI: line 90, character 45
  db CSI, '8', '0', 'd'                 ;  8    26    CSI "80d"     VPA 80
  db CSI, '3', 't'                      ;  9    30    CSI "3t"      private, final byte 74h
  db CSI, '1', '3', '2', '`'            ; 10    33    CSI "132`"    HPA 132
  db CSI, '1', 't'                      ; 11    38    CSI "1t"      private, final byte 74h
  db CSI, '1', '2', '`'                 ; 12    41    CSI "12`"     HPA 12
  db CSI, '0', 't'                      ; 13    45    CSI "0t"      private, final byte 74h
  db CSI, 'd'                           ; 14    48    CSI "d"       VPA, default: line 1
  db CSI, '1', '2', '`'                 ; 15    50    CSI "12`"     HPA 12
control_functions_size equ $ - setup_block
  times 256 db 0                        ; 256 NULs, sent as well
setup_block_size equ $ - setup_block

  times -(control_functions_size != 54) db 0    ; fails to assemble if a row is lost
  times -(setup_block_size != 310) db 0
