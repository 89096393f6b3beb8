# QZSUBST.COM L: X:\DIR — makes drive L: stand for the directory X:\DIR the
# way SUBST does, for a test row on FreeDOS or EDR-DOS: the kernel's current directory
# structure of L: takes the directory as its path, the flags of a physical
# and substituted drive, and the drive parameter block of X:. It says why on
# standard output and ends with 1 when it cannot; then the row fails there.
# Built with as --32 and ld -Ttext 0x100 into a flat binary.
#
# The structures (INT 21h 52h): the list of lists holds the array's address
# at 16h and its number of entries (LASTDRIVE) at 21h; an entry is 58h bytes
# on both kernels (the DOS 4 layout), checked on C:, whose path is "C:\".

        .set LOL_CDS, 0x16
        .set LOL_LASTDRIVE, 0x21
        .set CDS_SIZE, 0x58
        .set CDS_PATH_FIELD, 0x43       # 67 bytes, the path ends with a 0
        .set CDS_FLAGS, 0x43
        .set CDS_DPB, 0x45
        .set FLAG_PHYSICAL_HIGH, 0x40   # 4000h
        .set FLAGS_SUBST, 0x5000        # physical and substituted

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
        stosb
        inc cx
        jmp copy_path
path_done:
        mov [path_length], cx
        cmp cx, 3
        jb usage
        cmp word ptr [path + 1], 0x5C3A # ":\"
        jne usage
        mov si, offset path
        call drive_letter
        jc usage
        mov [path], ah                  # the base drive's letter upper-cased
        mov [base], al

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
        mov al, [base]
        mov ah, CDS_SIZE
        mul ah
        mov bx, di
        add bx, ax                      # ES:BX = the base drive's entry
        test byte ptr es:[bx + CDS_FLAGS + 1], FLAG_PHYSICAL_HIGH
        jz no_base
        mov al, [drive]
        mov ah, CDS_SIZE
        mul ah
        add di, ax                      # ES:DI = the entry of L:
        mov si, offset path             # zero-filled behind the path
        mov cx, CDS_PATH_FIELD
        rep movsb
        mov ax, FLAGS_SUBST
        stosw
        mov ax, es:[bx + CDS_DPB]
        stosw
        mov ax, es:[bx + CDS_DPB + 2]
        stosw
        mov ax, 0xFFFF                  # current directory never reached yet
        stosw
        stosw
        stosw
        mov ax, [path_length]           # the root's backslash stands behind the path,
        cmp ax, 3                       # or is the path's own for a root X:\
        jne root_offset
        dec ax
root_offset:
        stosw
        xor ax, ax                      # no redirector, no file system driver
        stosb
        stosw
        stosw
        stosw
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
no_base:
        mov dx, offset base_text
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

# The letter at DS:SI (SI moves on): AH the letter upper-cased, AL its
# drive index; carry when it is no letter.
drive_letter:
        lodsb
        and al, 0xDF
        mov ah, al
        sub al, 'A'
        cmp al, 26
        cmc
        ret

usage_text:
        .ascii "QZSUBST: usage QZSUBST L: X:\\DIR\r\n$"
too_long_text:
        .ascii "QZSUBST: the directory is too long for the entry\r\n$"
lastdrive_text:
        .ascii "QZSUBST: the drive lies beyond LASTDRIVE\r\n$"
layout_text:
        .ascii "QZSUBST: no \"C:\\\" in the entry of C: (another entry size)\r\n$"
base_text:
        .ascii "QZSUBST: the directory's drive is no physical drive\r\n$"
drive:
        .byte 0
base:
        .byte 0
path_length:
        .word 0
path:
        .fill CDS_PATH_FIELD, 1, 0
