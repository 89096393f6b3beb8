# QZVER.COM: what 30h answers, for kernel_facts.py. For AL = 00h, 01h, FFh
# and 02h in turn it prints one line: the AL asked, then AH (minor), AL
# (major), BH and BL as answered, in hex.
# Built with as --32 and ld -Ttext 0x100 into a flat binary.

        .code16
        .intel_syntax noprefix
        .text
        .globl _start
_start:
        mov si, offset asked
next:
        lodsb
        cmp al, 0x55                    # the end of the list
        je done
        mov ah, 0x30
        push si
        int 0x21
        pop si
        push bx
        push ax
        mov al, [si - 1]
        call hex
        pop ax
        push ax
        mov al, ah
        call hex
        pop ax
        call hex
        pop bx
        push bx
        mov al, bh
        call hex
        pop bx
        mov al, bl
        call hex
        mov dl, 13
        mov ah, 0x02
        int 0x21
        mov dl, 10
        mov ah, 0x02
        int 0x21
        jmp next
done:
        mov ax, 0x4C00
        int 0x21

# AL as two hex digits and a blank.
hex:
        push ax
        shr al, 4
        call digit
        pop ax
        and al, 15
        call digit
        mov dl, ' '
        mov ah, 0x02
        int 0x21
        ret
digit:
        add al, '0'
        cmp al, '9'
        jbe 1f
        add al, 7
1:
        mov dl, al
        mov ah, 0x02
        int 0x21
        ret

asked:
        .byte 0x00, 0x01, 0xFF, 0x02, 0x55
