# The sample QZDEVICE.SYS of the release: something to try QZSETUP with,
# not a driver. It is a well-formed device driver all the same, because the
# DEVICE line QZSETUP writes makes MS-DOS start it at the next boot, and a
# file that is not a driver would send the machine into its bytes. Started,
# it prints one line and declines to load, taking no memory.
#
# Built by scripts/dist: as --32 sample-driver.s, then ld -Ttext 0 with a
# flat binary as output (MS-DOS loads a driver at offset 0 of a segment).

        .code16
        .intel_syntax noprefix
        .text
        .globl _start
_start:
        .word 0xFFFF, 0xFFFF            # next driver: MS-DOS fills it in
attribute:
        .word 0x8000                    # a character device
        .word strategy
        .word interrupt
        .ascii "QZSAMPL$"               # no file is likely to have this name

request:
        .word 0, 0

# MS-DOS hands over the request (ES:BX) here, then calls interrupt.
strategy:
        mov cs:request, bx
        mov cs:request + 2, es
        retf

interrupt:
        push ax
        push bx
        push dx
        push ds
        push es
        les bx, cs:request
        cmp byte ptr es:[bx + 2], 0     # INIT is the only command expected
        jne unknown_command
        push cs
        pop ds
        mov dx, offset notice
        mov ah, 0x09                    # one of the calls MS-DOS allows at INIT
        int 0x21
        les bx, cs:request
        # Declining: the end of the resident part at our own start keeps no
        # memory; the error bit makes MS-DOS 5 and later drop the driver. Older
        # versions link a character device whatever INIT says, but no block
        # device that reports no units, so the header turns into one.
        mov byte ptr es:[bx + 13], 0
        mov word ptr es:[bx + 14], 0
        mov es:[bx + 16], cs
        mov word ptr cs:attribute, 0
        mov word ptr es:[bx + 3], 0x810C  # done, error: general failure
        jmp finish
unknown_command:
        mov word ptr es:[bx + 3], 0x8103  # done, error: unknown command
finish:
        pop es
        pop ds
        pop dx
        pop bx
        pop ax
        retf

notice:
        .ascii "QZDEVICE.SYS: sample file for trying QZSETUP, not a driver;"
        .ascii " not loaded.\r\n$"
