# QZJOIN.COM L: X:\DIR — joins drive L: into the directory X:\DIR the way
# JOIN does, for a test row on FreeDOS or EDR-DOS: the kernel's current
# directory structure of L: takes the directory as its path and the flags of
# a physical joined drive (6000h), keeping its own drive parameter block,
# and the list of lists counts one more joined drive (byte 34h), as MS-DOS
# 4.00's JOIN leaves them. It says why on standard output and ends with 1
# when it cannot; then the row fails there.
# Built with as --32 and ld -Ttext 0x100 into a flat binary.
#
# The structures (INT 21h 52h): as for QZSUBST.COM, an entry of 58h bytes
# on both kernels, checked on C:, whose path is "C:\".

        .set LOL_CDS, 0x16
        .set LOL_LASTDRIVE, 0x21
        .set LOL_JOINED, 0x34
        .set CDS_SIZE, 0x58
        .set CDS_PATH_FIELD, 0x43       # 67 bytes, the path ends with a 0
        .set CDS_FLAGS, 0x43
        .set FLAG_PHYSICAL_HIGH, 0x40   # 4000h
        .set FLAGS_JOIN, 0x6000         # physical and joined

        .code16
        .intel_syntax noprefix
        .text
        .globl _start
_start:
        cld
        mov si, 0x81                    # the command tail
        call skip_blanks
        call drive_letter
        jc usage
        mov [drive], al
        lodsb
        cmp al, ':'
        jne usage
        call skip_blanks
        mov di, offset path
        xor cx, cx
copy_path:
        lodsb
        cmp al, ' '                     # a blank or the tail's CR ends it
        jbe path_done
        cmp cx, CDS_PATH_FIELD - 1
        jae too_long
        cmp al, 'a'                     # the kernel's entries are upper case
        jb 1f
        cmp al, 'z'
        ja 1f
        sub al, 0x20
1:
        stosb
        inc cx
        jmp copy_path
path_done:
        cmp cx, 4                       # X:\ and a directory
        jb usage
        cmp word ptr [path + 1], 0x5C3A # ":\"
        jne usage
        mov al, [path]
        sub al, 'A'
        cmp al, 26
        jae usage
        cmp al, [drive]
        je usage

        mov ah, 0x52                    # ES:BX = list of lists
        int 0x21
        mov al, [drive]
        cmp al, es:[bx + LOL_LASTDRIVE]
        jae beyond_lastdrive
        les di, es:[bx + LOL_CDS]
        cmp word ptr es:[di + 2 * CDS_SIZE], 0x3A43  # "C:"
        jne layout
        cmp byte ptr es:[di + 2 * CDS_SIZE + 2], '\\'
        jne layout
        mov al, [drive]
        mov ah, CDS_SIZE
        mul ah
        add di, ax                      # ES:DI = the entry of L:
        test byte ptr es:[di + CDS_FLAGS + 1], FLAG_PHYSICAL_HIGH
        jz no_drive
        mov si, offset path             # zero-filled behind the path
        mov cx, CDS_PATH_FIELD
        rep movsb
        mov ax, FLAGS_JOIN
        stosw
        mov ah, 0x52
        int 0x21
        inc byte ptr es:[bx + LOL_JOINED]
        mov ax, 0x4C00
        int 0x21

usage:
        mov dx, offset usage_text
        jmp fail
too_long:
        mov dx, offset too_long_text
        jmp fail
beyond_lastdrive:
        mov dx, offset lastdrive_text
        jmp fail
layout:
        mov dx, offset layout_text
        jmp fail
no_drive:
        mov dx, offset drive_text
fail:
        mov ah, 0x09
        int 0x21
        mov ax, 0x4C01
        int 0x21

# DS:SI past blanks and tabs.
skip_blanks:
        lodsb
        cmp al, ' '
        je skip_blanks
        cmp al, 0x09
        je skip_blanks
        dec si
        ret

# The letter at DS:SI (SI moves on): AL its drive index; carry when it is
# no letter.
drive_letter:
        lodsb
        and al, 0xDF
        sub al, 'A'
        cmp al, 26
        cmc
        ret

usage_text:
        .ascii "QZJOIN: usage QZJOIN L: X:\\DIR (another drive)\r\n$"
too_long_text:
        .ascii "QZJOIN: the directory is too long for the entry\r\n$"
lastdrive_text:
        .ascii "QZJOIN: the drive lies beyond LASTDRIVE\r\n$"
layout_text:
        .ascii "QZJOIN: no \"C:\\\" in the entry of C: (another entry size)\r\n$"
drive_text:
        .ascii "QZJOIN: the drive to join is no physical drive\r\n$"
drive:
        .byte 0
path:
        .fill CDS_PATH_FIELD, 1, 0
