# QZEXEC.COM: starts the program under test on EDR-DOS with the row's own
# environment. SvarCOM loads itself again from COMSPEC after every program,
# so a batch line cannot SET the COMSPEC a row wants; this program hands it
# over in the child's environment instead. B:\QZEXEC.DAT holds, at 0, the
# command tail as a PSP holds it (length, text, CR); at 128 the program's
# path (ASCIIZ); at 256 the environment block (strings, then an empty one).
# Standard input and output are inherited; the exit code is the program's.
# Built with as --32 and ld -Ttext 0x100 into a flat binary.

        .code16
        .intel_syntax noprefix
        .text
        .globl _start

        .set DATA_SIZE, 2560            # qemu.EXEC_END
        .set STACK_SIZE, 512

_start:
        mov sp, offset stack_top
        mov bx, offset stack_top + 15   # keep only this program's paragraphs
        shr bx, 4
        mov ah, 0x4A                    # ES is the PSP
        int 0x21
        jc failed
        mov dx, offset data_name
        mov ax, 0x3D00
        int 0x21
        jc failed
        mov bx, ax
        mov dx, offset data
        mov cx, DATA_SIZE
        mov ah, 0x3F
        int 0x21
        jc failed
        mov ah, 0x3E
        int 0x21

        mov ax, offset data + 256       # paragraph aligned (data is)
        shr ax, 4
        mov bx, cs
        add ax, bx
        mov [env_segment], ax
        mov [tail_segment], cs
        mov [fcb1_segment], cs
        mov [fcb2_segment], cs
        mov si, offset data + 1         # the FCBs as a shell fills them
        mov di, offset fcb1
        mov ax, 0x2901
        int 0x21
        mov di, offset fcb2
        mov ax, 0x2901
        int 0x21

        mov dx, offset data + 128
        mov bx, offset parameters
        push cs
        pop es
        mov ax, 0x4B00
        int 0x21
        mov bx, cs                      # MS-DOS 2 keeps no registers
        mov ds, bx
        mov es, bx
        cli
        mov ss, bx
        mov sp, offset stack_top
        sti
        jc failed
        mov ah, 0x4D
        int 0x21
        mov ah, 0x4C                    # the child's own exit code in AL
        int 0x21

failed:
        mov dx, offset failure
        mov ah, 0x09
        int 0x21
        mov ax, 0x4CFF
        int 0x21

data_name:
        .asciz "B:\\QZEXEC.DAT"
failure:
        .ascii "QZEXEC: could not start the program of B:\\QZEXEC.DAT\r\n$"
parameters:
env_segment:
        .word 0
        .word data                      # the tail
tail_segment:
        .word 0
        .word fcb1
fcb1_segment:
        .word 0
        .word fcb2
fcb2_segment:
        .word 0
fcb1:
        .fill 37, 1, 0
fcb2:
        .fill 37, 1, 0

        .balign 16
data:
        .set stack_top, data + DATA_SIZE + STACK_SIZE
