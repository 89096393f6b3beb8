# QZFPROBE.COM: what a DOS answers to the calls that replace a file whole
# (file_probe.py runs it). In the current directory it makes its own files
# (3Ch with their attributes) and prints one line per case:
#
#   41 H  CF=0 AX=....  attr=....  (delete a hidden file; attr: 43h/00h
#                                   afterwards, CF=1 AX=0002 when gone)
#   56 R  CF=0 AX=....  attr=....  (rename a read-only file; attr of the
#                                   new name)
#   56 (attribute by 43h/01h) H ...  (the same, the attribute set by 43h/01h)
#   56 onto an existing name, 43 01 read back, 0D returns
#
# Built with as --32 and ld -Ttext 0x100 into a flat binary.

        .code16
        .intel_syntax noprefix
        .text
        .globl _start
_start:
        cld
        # 41h on a hidden, a system and a read-only file.
        mov bx, offset cases_41
next_41:
        mov al, [bx]
        test al, al
        jz renames
        push bx
        call make_first                 # FIRST with attribute AL
        mov dx, offset case_41
        call print
        pop bx
        push bx
        mov dl, [bx + 1]
        call put_char
        mov dx, offset first
        mov ah, 0x41
        int 0x21
        call show_result
        mov dx, offset first
        call show_attr
        call clean
        pop bx
        add bx, 2
        jmp next_41

renames:
        mov word ptr maker, offset make_first
        mov word ptr label, offset case_56
        call rename_cases
        mov word ptr maker, offset set_first
        mov word ptr label, offset case_56_set
        call rename_cases
        jmp onto

rename_cases:
        mov bx, offset cases_56
next_56:
        mov al, [bx]
        test al, al
        jz 1f
        push bx
        call word ptr maker
        mov dx, label
        call print
        pop bx
        push bx
        mov dl, [bx + 1]
        call put_char
        mov dx, offset first
        mov di, offset second
        mov ah, 0x56
        int 0x21
        call show_result
        mov dx, offset second
        call show_attr
        call clean
        pop bx
        add bx, 2
        jmp next_56
1:      ret

onto:
        mov al, 0x20
        call make_first
        mov dx, offset second
        call make_plain
        mov dx, offset case_onto
        call print
        mov dx, offset first
        mov di, offset second
        mov ah, 0x56
        int 0x21
        call show_result
        mov dx, offset first
        call show_attr
        call clean

        mov dx, offset case_set         # 43h/01h read back (hidden, system)
        call print
        mov al, 0x26
        call set_first
        call show_result
        mov dx, offset first
        call show_attr
        call clean

        mov dx, offset case_reset
        call print
        mov ah, 0x0D
        int 0x21
        mov dx, offset returned
        call print
        mov ax, 0x4C00
        int 0x21

# FIRST made anew (empty) with attribute AL by 3Ch itself, which every
# DOS here honours.
make_first:
        mov cl, al
        xor ch, ch
        mov dx, offset first
        mov ah, 0x3C
        int 0x21
        jc 1f
        mov bx, ax
        mov ah, 0x3E
        int 0x21
1:      ret

# FIRST made plain, then given attribute AL with 43h/01h; CF and AX of
# that call kept for show_result.
set_first:
        push ax
        mov dx, offset first
        call make_plain
        pop cx
        xor ch, ch
        mov dx, offset first
        mov ax, 0x4301
        int 0x21
        ret

# DX: a file made empty with 3Ch and closed.
make_plain:
        xor cx, cx
        mov ah, 0x3C
        int 0x21
        jc 1f
        mov bx, ax
        mov ah, 0x3E
        int 0x21
1:      ret

# Both names gone, whatever their attributes.
clean:
        mov dx, offset first
        call remove
        mov dx, offset second
remove:
        push dx
        xor cx, cx
        mov ax, 0x4301
        int 0x21
        pop dx
        mov ah, 0x41
        int 0x21
        ret

# " CF=c AX=hhhh" of the call just made.
show_result:
        pushf
        push ax
        mov dx, offset cf_text
        call print
        pop ax
        popf
        push ax
        mov dl, '0'
        adc dl, 0
        call put_char
        mov dx, offset ax_text
        call print
        pop ax
        call put_hex
        ret

# " attr=hhhh" (43h/00h of DX), or " attr: CF=1 AX=hhhh", then CR LF.
show_attr:
        mov ax, 0x4300
        int 0x21
        jc 1f
        push cx
        mov dx, offset attr_text
        call print
        pop ax
        call put_hex
        jmp 2f
1:      push ax
        mov dx, offset gone_text
        call print
        pop ax
        call put_hex
2:      mov dx, offset line_end
        jmp print

put_hex:                                # AX as four hex digits
        mov cx, 4
1:      rol ax, 4
        push ax
        and al, 0x0F
        add al, '0'
        cmp al, '9'
        jbe 2f
        add al, 7
2:      mov dl, al
        push cx
        call put_char
        pop cx
        pop ax
        loop 1b
        ret

put_char:                               # DL
        mov ah, 0x02
        int 0x21
        ret

print:                                  # DX: text up to a "$"
        mov ah, 0x09
        int 0x21
        ret

cases_41:
        .byte 0x22, 'H', 0x24, 'S', 0x21, 'R', 0
cases_56:
        .byte 0x22, 'H', 0x21, 'R', 0x24, 'S', 0
first:
        .asciz "QZPROBE1.TMP"
second:
        .asciz "QZPROBE2.TMP"
case_41:
        .ascii "41 $"
case_56:
        .ascii "56 $"
case_56_set:
        .ascii "56 (attribute by 43h/01h) $"
case_onto:
        .ascii "56 onto an existing name$"
case_set:
        .ascii "43 01 HS$"
case_reset:
        .ascii "0D $"
returned:
        .ascii "returns\r\n$"
cf_text:
        .ascii " CF=$"
ax_text:
        .ascii " AX=$"
attr_text:
        .ascii " attr=$"
gone_text:
        .ascii " attr: CF=1 AX=$"
line_end:
        .ascii "\r\n$"
maker:
        .word 0
label:
        .word 0
