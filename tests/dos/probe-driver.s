# The probe driver of the boot checks, installed as QZDEVICE.SYS. Started by
# the kernel, it reports the text the kernel handed it (request offset 12h:
# the DEVICE line behind the `=`, up to the line end) as
#
#     QZPROBE[<text>]
#
# on the screen and on COM1 (which the harness captures), then declines to
# load, keeping no memory, so every start of it is one more line there.
# Built with as --32, then ld -Ttext 0 into a flat binary.
#
# With --defsym SIZE=bytes --defsym ID=character it is a driver of the
# power-cut check (power_cut.py): its code at the end of a file of SIZE
# bytes, as a real driver's may sit, behind a filler of the byte ID, and it
# reports QZPROBE[<ID> <text>]. A file that holds the start of one such
# driver and the rest of another, or less than its length, jumps into
# filler at boot, and the report tells which one started.

        .code16
        .intel_syntax noprefix
        .text
        .globl _start
_start:
        .word 0xFFFF, 0xFFFF            # next driver: the kernel fills it in
attribute:
        .word 0x8000                    # a character device
        .word strategy
        .word interrupt
        .ascii "QZPROBE$"

request:
        .word 0, 0
.ifdef SIZE
        .fill SIZE - 512 - (. - _start), 1, ID
.endif

strategy:
        mov cs:request, bx
        mov cs:request + 2, es
        retf

interrupt:
        pushf
        push ax
        push bx
        push cx
        push dx
        push si
        push ds
        push es
        cld
        les bx, cs:request
        cmp byte ptr es:[bx + 2], 0     # INIT is the only command expected
        jne unknown_command

        push cs
        pop ds
        mov si, offset opening
        call put_string
        lds si, es:[bx + 18]
        mov cx, 200                     # no line is longer; stops a runaway
next_char:
        lodsb
        cmp al, 0x0D
        je text_end
        cmp al, 0x0A
        je text_end
        test al, al
        je text_end
        call put_char
        loop next_char
text_end:
        push cs
        pop ds
        mov si, offset closing
        call put_string

        les bx, cs:request
        # Declining as the release's sample does: no memory kept, the error
        # bit set, and a block device without units for kernels that link a
        # character device whatever INIT answers.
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
        pop si
        pop dx
        pop cx
        pop bx
        pop ax
        popf
        retf

put_string:                             # DS:SI up to a zero byte
        lodsb
        test al, al
        je 1f
        call put_char
        jmp put_string
1:      ret

# AL to the console through DOS (allowed at INIT) and to COM1 directly.
put_char:
        push ax
        push dx
        push ax
        mov dl, al
        mov ah, 0x02
        int 0x21
        mov dx, 0x3FD                   # line status: wait for an empty holder
1:      in al, dx
        test al, 0x20
        jz 1b
        pop ax
        mov dx, 0x3F8
        out dx, al
        pop dx
        pop ax
        ret

opening:
.ifdef ID
        .ascii "QZPROBE["
        .byte ID
        .asciz " "
.else
        .asciz "QZPROBE["
.endif
closing:
        .asciz "]\r\n"
.ifdef SIZE
        .fill SIZE - (. - _start), 1, ID
.endif
