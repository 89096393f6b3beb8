# QZTSC.COM: one time mark for the FreeDOS bench (tests/bench/freedos_bench.py).
# Reads the time-stamp counter first thing, then the BIOS tick count at
# 0040:006Ch, and writes one line to COM1: "T", the counter as 16 hex digits,
# a blank, the ticks as 8 hex digits, CR LF. The serial port and not a file,
# so that a mark costs the interval behind it no DOS call. Run before and after
# each command timed; the difference of two counters is the time between.
# Built with as --32 and ld -Ttext 0x100 into a flat binary.

        .code16
        .intel_syntax noprefix
        .text
        .globl _start
_start:
        rdtsc
        mov [counter], eax
        mov [counter + 4], edx
        push ds
        mov ax, 0x40
        mov ds, ax
        mov eax, [0x6C]
        pop ds
        mov [ticks], eax

        mov al, 'T'
        call send
        mov eax, [counter + 4]
        call send_hex
        mov eax, [counter]
        call send_hex
        mov al, ' '
        call send
        mov eax, [ticks]
        call send_hex
        mov al, 0x0D
        call send
        mov al, 0x0A
        call send
        mov ax, 0x4C00
        int 0x21

# EAX as 8 hex digits, the highest first.
send_hex:
        mov cx, 8
1:      rol eax, 4
        push eax
        and al, 0x0F
        add al, '0'
        cmp al, '9'
        jbe 2f
        add al, 'A' - '0' - 10
2:      call send
        pop eax
        loop 1b
        ret

# AL to COM1, once its transmit holding register is empty.
send:
        push ax
        mov dx, 0x3FD
1:      in al, dx
        test al, 0x20
        jz 1b
        pop ax
        mov dx, 0x3F8
        out dx, al
        ret

counter:
        .long 0, 0
ticks:
        .long 0
