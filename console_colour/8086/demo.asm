; DEMO.COM: what COLOUR.EXE does to a DOS screen, for the main job's
; pictures. It shows the command as a DOS prompt would, runs COLOUR.EXE
; from the current folder (EXEC, 4Bh 00h) and then writes a line: with
; ANSI.SYS loaded that line is green on black; without it, the colour
; sequence itself shows, as glyphs, and the line stays grey.
CPU 8086
BITS 16
ORG 100h

  mov sp, stack_top
  mov ah, 4Ah                   ; keep only this program's memory, for the child
  mov bx, (program_end - $$ + 100h + 15) / 16
  int 21h
  mov ah, 09h
  mov dx, prompt
  int 21h
  mov [saved_sp], sp
  mov ax, cs
  mov [parameters.tail + 2], ax
  mov [parameters.fcb1 + 2], ax
  mov [parameters.fcb2 + 2], ax
  mov bx, parameters
  mov dx, program
  mov ax, 4B00h                 ; run COLOUR.EXE
  int 21h
  mov ax, cs                    ; DOS keeps only CS:IP across EXEC
  mov ds, ax
  mov es, ax
  mov ss, ax
  mov sp, [saved_sp]
  jc failed
  mov ah, 09h
  mov dx, after
  int 21h
  mov ax, 4C00h
  int 21h
failed:
  mov ah, 09h
  mov dx, not_run
  int 21h
  mov ax, 4C01h
  int 21h

prompt  db 'C:\>COLOUR', 13, 10, '$'
after   db 'This line comes after COLOUR.EXE.', 13, 10, 13, 10, 'C:\>$'
not_run db 'COLOUR.EXE did not run.', 13, 10, '$'
program db 'COLOUR.EXE', 0
empty_tail db 0, 13
saved_sp dw 0
parameters:
.environment dw 0
.tail dw empty_tail, 0
.fcb1 dw 5Ch, 0
.fcb2 dw 6Ch, 0
  times 256 db 0
stack_top:
program_end:
