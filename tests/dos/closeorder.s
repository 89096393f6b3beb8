# QZCLOSE.COM: a 20,000-byte file written to C:\QZCLOSE.BIN and closed,
# with 0Dh (disk reset) after the close, and with --defsym EARLY=1 also
# before it, while the file is open. close_order.py reads qemu's write log
# of C: to see in which order its data, both FAT copies and its directory
# entry reach the disk. Built with as --32 and ld -Ttext 0x100 into a flat
# binary.

        .code16
        .intel_syntax noprefix
        .text
        .globl _start
_start:
        mov dx, offset name
        xor cx, cx
        mov ah, 0x3C                    # create
        int 0x21
        mov bx, ax
        xor dx, dx                      # any 20,000 bytes: the program's segment
        mov cx, 20000
        mov ah, 0x40
        int 0x21
.ifdef EARLY
        mov ah, 0x0D
        int 0x21
.endif
        mov ah, 0x3E
        int 0x21
        mov ah, 0x0D
        int 0x21
        mov ax, 0x4C00
        int 0x21
name:
        .asciz "C:\\QZCLOSE.BIN"
