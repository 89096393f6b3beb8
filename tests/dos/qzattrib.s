# QZATTRIB.COM: the release check's stand-in for ATTRIB, run as ATTRIB.COM
# where the boot floppy has none. It does what ATTRIB's documented form
# does for one file: ATTRIB [+R|-R] [+A|-A] [+S|-S] [+H|-H] [d:][path]name,
# switches in any order and letters in any case (+HS sets both); without a
# switch it lists the file's A, S, H and R bits and its name. No wildcards
# and no /S. 43h/00h reads the bits, 43h/01h sets them. Exit status 0, or 1
# with a message when the name is missing or the call fails.
# Built with as --32 and ld -Ttext 0x100 into a flat binary.

        .code16
        .intel_syntax noprefix
        .text
        .globl _start
_start:
        cld
        mov si, 0x81                    # the command tail, ended by CR
        xor bx, bx                      # BL: bits to set, BH: bits to clear
        mov word ptr target, 0
token:
        lodsb
        cmp al, ' '
        je token
        cmp al, 9
        je token
        cmp al, 13
        je parsed
        mov dl, 1
        cmp al, '+'
        je letters
        mov dl, 0
        cmp al, '-'
        je letters
        lea di, [si - 1]                # a name, up to a blank or the CR
        mov target, di
name_char:
        lodsb
        cmp al, ' '
        je name_end
        cmp al, 9
        je name_end
        cmp al, 13
        jne name_char
        mov byte ptr [si - 1], 0
        jmp parsed
name_end:
        mov byte ptr [si - 1], 0
        jmp token
letters:
        lodsb
        mov ah, al
        and ah, 0xDF                    # upper case
        mov cl, 0x01
        cmp ah, 'R'
        je letter
        mov cl, 0x02
        cmp ah, 'H'
        je letter
        mov cl, 0x04
        cmp ah, 'S'
        je letter
        mov cl, 0x20
        cmp ah, 'A'
        je letter
        dec si                          # the byte behind the switch
        cmp al, ' '
        je token
        cmp al, 9
        je token
        cmp al, 13
        je token
        jmp usage
letter:
        test dl, dl
        jz clear_bit
        or bl, cl
        jmp letters
clear_bit:
        or bh, cl
        jmp letters

parsed:
        mov dx, target
        test dx, dx
        jz usage
        mov ax, 0x4300
        int 0x21
        jc failed
        test bx, bx
        jz show
        mov al, cl
        or al, bl
        not bh
        and al, bh
        xor ch, ch
        mov cl, al
        mov dx, target
        mov ax, 0x4301
        int 0x21
        jc failed
        mov ax, 0x4C00
        int 0x21

show:
        mov bl, cl
        mov si, offset bit_letters
show_bit:
        lodsw                           # AL: the bit, AH: its letter
        test al, al
        jz show_name
        mov dl, ' '
        test bl, al
        jz 1f
        mov dl, ah
1:
        mov ah, 0x02
        int 0x21
        jmp show_bit
show_name:
        mov dl, ' '
        mov ah, 0x02
        int 0x21
        mov si, target
        call print
        mov si, offset line_end
        call print
        mov ax, 0x4C00
        int 0x21

usage:
        mov si, offset usage_text
        jmp say
failed:
        mov si, offset failed_text
        call print
        mov si, target
        call print
        mov si, offset line_end
say:
        call print
        mov ax, 0x4C01
        int 0x21

# The zero-ended text at SI onto standard output.
print:
        lodsb
        test al, al
        jz 1f
        mov dl, al
        mov ah, 0x02
        int 0x21
        jmp print
1:
        ret

target:
        .word 0
bit_letters:
        .byte 0x20, 'A', 0x04, 'S', 0x02, 'H', 0x01, 'R', 0, 0
usage_text:
        .asciz "Usage: ATTRIB [+R|-R] [+A|-A] [+S|-S] [+H|-H] [d:][path]filename\r\n"
failed_text:
        .asciz "ATTRIB: cannot read or set the attributes of "
line_end:
        .asciz "\r\n"
