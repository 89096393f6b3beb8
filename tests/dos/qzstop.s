# QZSTOP.COM: the last command of every FreeDOS test run. It saves the text
# screen to B:\SCREEN.BIN (what a driver printed at boot, or a program at the
# console, is only there), has DOS write out its buffers so that the images
# hold every file, and then ends qemu through the isa-debug-exit port.
# Built with as --32 and ld -Ttext 0x100 into a flat binary.

        .code16
        .intel_syntax noprefix
        .text
        .globl _start
_start:
        mov dx, offset screen_name
        xor cx, cx
        mov ah, 0x3C                    # create
        int 0x21
        jc flush
        mov bx, ax
        push ds
        mov ax, 0xB800
        mov ds, ax
        xor dx, dx
        mov cx, 4000                    # 80 x 25 character and attribute pairs
        mov ah, 0x40
        int 0x21
        pop ds
        mov ah, 0x3E
        int 0x21
flush:
        mov ah, 0x0D                    # disk reset: dirty buffers to disk
        int 0x21
        xor al, al
        out 0xF4, al
stop:
        hlt                             # only without the exit device
        jmp stop

screen_name:
        .asciz "B:\\SCREEN.BIN"
