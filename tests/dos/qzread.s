# QZREAD.COM SOURCE COPY: the power-cut check's reader. The kernel itself
# reads SOURCE (3Dh opens hidden and system files too) and writes its bytes
# to COPY, so that a disk left by a cut is judged as the kernel sees it,
# not as mtools does. A SOURCE that does not open leaves no COPY; a read
# that fails leaves COPY with what was read before it and the name
# COPY's with its last character made "!" beside it. A critical error (a
# cluster chain into a free cluster makes EDR-DOS report a read failure)
# fails the call instead of asking: nobody answers here. DOS puts the
# handler of INT 24h back from the PSP when the program ends.
# Built with as --32 and ld -Ttext 0x100 into a flat binary.

        .code16
        .intel_syntax noprefix
        .text
        .globl _start
_start:
        cld
        mov dx, offset fail_call
        mov ax, 0x2524                  # set the vector of INT 24h
        int 0x21
        mov si, 0x81                    # the command tail
        call word_at
        mov source, di
        call word_at
        mov copy, di
        mov dx, source
        mov ax, 0x3D00                  # open for reading
        int 0x21
        jc done
        mov in_handle, ax
        mov dx, copy
        xor cx, cx
        mov ah, 0x3C                    # create
        int 0x21
        jc done
        mov out_handle, ax
next_block:
        mov bx, in_handle
        mov dx, offset buffer
        mov cx, 0x4000
        mov ah, 0x3F
        int 0x21
        jc read_failed
        test ax, ax
        jz close_all
        mov cx, ax
        mov bx, out_handle
        mov dx, offset buffer
        mov ah, 0x40
        int 0x21
        jmp next_block
read_failed:
        mov di, copy                    # COPY's name ends in "!"
1:      cmp byte ptr [di + 1], 0
        je 2f
        inc di
        jmp 1b
2:      mov byte ptr [di], '!'
        mov dx, copy
        xor cx, cx
        mov ah, 0x3C
        int 0x21
        jc close_all
        mov bx, ax
        mov ah, 0x3E
        int 0x21
close_all:
        mov bx, out_handle
        mov ah, 0x3E
        int 0x21
        mov bx, in_handle
        mov ah, 0x3E
        int 0x21
done:
        mov ax, 0x4C00
        int 0x21

fail_call:
        mov al, 3                       # fail the call (DOS 3.1 and later)
        iret

# DI: the next word of the tail at SI, ended with a zero in place; SI
# behind it.
word_at:
        lodsb
        cmp al, ' '
        je word_at
        lea di, [si - 1]
1:      lodsb
        cmp al, ' '
        ja 1b
        mov byte ptr [si - 1], 0
        ret

source:
        .word 0
copy:
        .word 0
in_handle:
        .word 0
out_handle:
        .word 0
buffer:
