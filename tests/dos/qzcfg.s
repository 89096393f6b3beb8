# QZCFG.COM: the first command of every test run on a kernel in qemu. The
# kernel has read the run's own A:\FDCONFIG.SYS (the version, the shell) by
# now; the file goes, so that a row that searches A: sees only the row's
# files. A row's own A:\FDCONFIG.SYS, kept on B: as QZROWCFG.SYS meanwhile,
# is put back with its bytes and attributes. With --defsym DCONFIG=1 the
# file is A:\DCONFIG.SYS, which EDR-DOS reads in place of CONFIG.SYS.
# Built with as --32 and ld -Ttext 0x100 into a flat binary.

        .code16
        .intel_syntax noprefix
        .text
        .globl _start
_start:
        mov dx, offset run_config
        xor cx, cx
        mov ax, 0x4301                  # set attributes: none, so it can go
        int 0x21
        mov ah, 0x41                    # delete
        int 0x21
        mov dx, offset kept_config
        mov ax, 0x4300                  # get attributes (CX)
        int 0x21
        jc done                         # the row has no such file on A:
        mov di, cx
        mov ax, 0x3D00                  # open for reading
        int 0x21
        jc failed
        mov bx, ax
        mov dx, offset buffer
        mov cx, 0x8000
        mov ah, 0x3F                    # read it whole
        int 0x21
        jc failed
        mov si, ax
        mov ah, 0x3E
        int 0x21
        mov dx, offset run_config
        xor cx, cx
        mov ah, 0x3C                    # create
        int 0x21
        jc failed
        mov bx, ax
        mov dx, offset buffer
        mov cx, si
        mov ah, 0x40
        int 0x21
        jc failed
        mov ah, 0x3E
        int 0x21
        mov dx, offset run_config
        mov cx, di
        mov ax, 0x4301                  # the row's attributes back
        int 0x21
        jc failed
done:
        mov ax, 0x4C00
        int 0x21
failed:
        mov dx, offset failure
        mov ah, 0x09
        int 0x21
        mov ax, 0x4C01
        int 0x21

run_config:
.ifdef DCONFIG
        .asciz "A:\\DCONFIG.SYS"
.else
        .asciz "A:\\FDCONFIG.SYS"
.endif
kept_config:
        .asciz "B:\\QZROWCFG.SYS"
failure:
        .ascii "QZCFG: the row's start-up file on A: could not be put back\r\n$"
buffer:
