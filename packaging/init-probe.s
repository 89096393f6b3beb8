# INITPROB.COM: starts a device driver file the way MS-DOS does at boot and
# prints what its INIT answered, so that scripts/check-release can see in
# DOSBox (which never loads drivers) that the sample declines to load.
#
#   INITPROB FILE       prints  status=XXXX units=XX end=SSSS:OOOO attr=XXXX
#
# The file is read to offset 0 of a segment of its own, as MS-DOS loads a
# driver; end= gives the segment relative to that one. Built with
# as --32 and ld -Ttext 0x100 into a flat binary.

        .code16
        .intel_syntax noprefix
        .text
        .globl _start
_start:
        mov si, 0x81                    # the command tail
skip_spaces:
        lodsb
        cmp al, ' '
        je skip_spaces
        lea dx, [si - 1]
find_end:
        cmp al, 0x0D
        je name_end
        cmp al, ' '
        je name_end
        lodsb
        jmp find_end
name_end:
        mov byte ptr [si - 1], 0

        mov ax, 0x3D00                  # open for reading
        int 0x21
        jc failed
        mov bx, ax
        mov ax, cs
        add ax, 0x1000                  # past the 64 KB of this program
        mov driver_segment, ax
        push ds
        mov ds, ax
        xor dx, dx
        mov cx, 0xF000
        mov ah, 0x3F
        int 0x21
        pop ds
        jc failed
        mov ah, 0x3E
        int 0x21

        # The request MS-DOS builds for INIT: length, unit, command 0,
        # status 0, the rest cleared but for the pointer to the text behind
        # "DEVICE=" and the drive number.
        mov word ptr request + 18, offset device_text
        mov request + 20, cs
        mov byte ptr request + 22, 2

        mov es, driver_segment
        mov ax, es:[6]
        call call_driver
        mov ax, es:[8]
        call call_driver

        mov ax, request + 3
        mov di, offset status_digits
        call put_hex4
        mov al, request + 13
        mov di, offset units_digits
        call put_hex2
        mov ax, request + 16
        sub ax, driver_segment
        mov di, offset end_segment_digits
        call put_hex4
        mov ax, request + 14
        mov di, offset end_offset_digits
        call put_hex4
        mov es, driver_segment
        mov ax, es:[4]
        mov di, offset attr_digits
        call put_hex4
        push cs
        pop es
        mov dx, offset report
        mov ah, 0x09
        int 0x21
        mov ax, 0x4C00
        int 0x21

failed:
        mov dx, offset no_file
        mov ah, 0x09
        int 0x21
        mov ax, 0x4C01
        int 0x21

# Far call to driver_segment:AX with ES:BX at the request, as MS-DOS calls
# the strategy and the interrupt routine.
call_driver:
        mov far_target, ax
        mov ax, driver_segment
        mov far_target + 2, ax
        push es
        push cs
        pop es
        mov bx, offset request
        lcall [far_target]
        push cs
        pop ds
        pop es
        ret

put_hex4:                               # AX as four digits at DI
        push ax
        mov al, ah
        call put_hex2
        pop ax
put_hex2:                               # AL as two digits at DI
        push ax
        shr al, 4
        call put_hex1
        pop ax
put_hex1:
        and al, 0x0F
        add al, '0'
        cmp al, '9'
        jbe 1f
        add al, 'A' - '9' - 1
1:      mov [di], al
        inc di
        ret

        .data
driver_segment: .word 0
far_target:     .word 0, 0
request:        .byte 23
                .fill 22, 1, 0
device_text:    .ascii "A:\\QZDEVICE.SYS /B\r\n"
report:         .ascii "status="
status_digits:  .ascii "XXXX units="
units_digits:   .ascii "XX end="
end_segment_digits: .ascii "XXXX:"
end_offset_digits:  .ascii "XXXX attr="
attr_digits:    .ascii "XXXX\r\n$"
no_file:        .ascii "INITPROB: cannot read the driver file\r\n$"
