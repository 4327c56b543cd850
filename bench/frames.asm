; FRAMES.COM: rewrites the whole 80 by 25 screen 5,000 times, each time
; every cell with the frame's character and colour, straight into video
; memory, then return code 0: the display's cost per frame.
CPU 8086
BITS 16
ORG 100h

frames equ 5000

  mov ax, 0B800h
  mov es, ax
  mov bp, frames
  mov ax, 0741h
frame:
  xor di, di
  mov cx, 80 * 25
  rep stosw
  inc al                      ; the next character, and every 16 frames
  test al, 0Fh                ; the next colour
  jnz next
  inc ah
next:
  dec bp
  jnz frame
  mov ax, 4C00h
  int 21h
