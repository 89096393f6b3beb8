// The program's only door to MS-DOS: the startup and every INT 21h service.
// A set carry flag becomes the result -1 and the code kept for
// sys_last_error() here and nowhere else.
//
// The services are the C++ functions of system/services.h under their
// mangled names rather than extern "C" ones: a mangled name spells the
// parameter types, so a signature changed in the header leaves its caller
// without a symbol and breaks the link instead of passing arguments where
// this file no longer takes them. They take their arguments as g++
// -mregparm=3 passes them
// (EAX, EDX, ECX in that order), return in EAX and keep EBX, ESI, EDI and
// EBP. MS-DOS keeps every register it does not answer in, upper halves
// included (it is 16-bit code).
#include "system/dos/startup_data.h"

  .code16

// One section per service, so that --gc-sections drops the unused ones.
#define SERVICE(name)                   \
  .section .text.name, "ax", @progbits; \
  .globl name;                          \
  .type name, @function;                \
  name:

// Startup. Entered with DS = ES = PSP and SS:SP as the MZ header says (SS =
// the data segment, SP inside the part that minalloc guarantees). Up to the
// processor test and its message it must run on any 8086: the assembler
// holds that part to the 8086's instructions, so that a later change cannot
// put a 386 instruction in front of the test.
  .section .text.start, "ax", @progbits
  .arch i8086
  .globl _start
_start:
  // Below 2.0 there is no 4Ch and an EXE's stack holds no return address:
  // end through the INT 20h at PSP:0, reached with CS = PSP as INT 20h wants.
  movb $0x30, %ah
  int $0x21
  // Kept for the whole run (major in the low byte, OEM number in the high
  // byte; the minor apart): nothing asks MS-DOS again. .data, as .bss is
  // cleared below.
  movb %ah, %ss:dos_minor
  movb %bh, %ah
  movw %ax, %ss:dos_version
  cmpb $2, %al
  jae 1f
  pushw %ds
  xorw %ax, %ax
  pushw %ax
  lret
1:
  // The compiled code is 32-bit code behind operand prefixes, so this test
  // must itself run on an 8086: FLAGS bits 12-15 cannot be cleared on an
  // 8086/186 and cannot be set on a 286 in real mode.
  pushf
  popw %bx
  movw %bx, %ax
  andw $0x0FFF, %ax
  pushw %ax
  popf
  pushf
  popw %ax
  andw $0xF000, %ax
  cmpw $0xF000, %ax
  je .Lno_386
  movw %bx, %ax
  orw $0x7000, %ax
  pushw %ax
  popf
  pushf
  popw %ax
  pushw %bx
  popf
  testw $0x7000, %ax
  jnz .Lsetup
  // Close by: the jumps to here must be 8086 short jumps.
.Lno_386:
  movw $.Lmsg_cpu, %dx
.Lsay:
  movw %ss, %ax
  movw %ax, %ds
  movb $0x09, %ah
  int $0x21
  movw $0x4C00, %ax
  int $0x21
  .arch default

.Lsetup:
  // Data segment: from SS up to the top of what MS-DOS gave (PSP:2), at
  // most 64 KB, in paragraphs.
  movw %ss, %dx
  movw %ds:2, %si
  subw %dx, %si
  cmpw $0x1000, %si
  jb 2f
  movw $0x1000, %si
2:
  cmpw $__stack_min_paras, %si
  jb .Lno_memory
  // The block is left as MS-DOS gave it (no 4Ah): the program loads nothing
  // and takes no memory from MS-DOS, so nothing needs what lies above the
  // data segment while it runs, and the whole block goes back at its exit.

  // The compiled code addresses the stack through ESP, so its upper half
  // must be zero; one move, since an interrupt taken between partial
  // updates would push onto the data.
  movzwl %si, %eax
  shll $4, %eax
  movl %eax, %ebp
  subl $4, %eax
  movl %eax, %esp
  subw $dos_stack_reserve, %bp

  // MS-DOS does not clear memory: an earlier program's bytes may lie here.
  movw %ss, %ax
  movw %ax, %es
  cld
  movw $__bss_start, %di
  movw $__bss_end, %cx
  subw %di, %cx
  xorb %al, %al
  rep stosb
  // The tail shares PSP:80h with the default DTA, which find first fills:
  // copied out here, before any call.
  movw $0x80, %si
  movw $dos_tail_copy, %di
  movw $DOS_TAIL_COPY_SIZE, %cx
  rep movsb
  movw %ds:0x2C, %ax
  movw %ax, %es:dos_env_segment
  // The compiled code never uses FS: it stays on the environment.
  movw %ax, %fs
  movw %bp, %es:dos_heap_end
#ifdef QZ_STACK_REPORT
  // The measuring build: the stack reserve gets a pattern that the stack's
  // deepest use overwrites (dos_stack_report reads it at the end).
  movw %bp, %di
  movl %esp, %ecx
  subw %bp, %cx
  movb $DOS_STACK_PAINT, %al
  rep stosb
#endif
  movw %es, %ax
  movw %ax, %ds
  // Find first keeps the default DTA (no 1Ah): it writes its 43 bytes over
  // the tail at PSP:80h, which was copied out above, and the program reads
  // nothing of them, only whether a match was found.
  calll rt_start
  // rt_start never returns.

.Lno_memory:
  movw $.Lmsg_memory, %dx
  jmp .Lsay

  .section .rodata.start, "a", @progbits
.Lmsg_cpu:
  .ascii "QZSETUP needs an 80386 or later processor.\r\n$"
.Lmsg_memory:
  .ascii "Not enough memory to run QZSETUP.\r\n$"

  .section .data.dos, "aw", @progbits
  .balign 2
  .globl dos_version
dos_version: .skip 2
dos_minor: .skip 1

  .section .bss.dos, "aw", @nobits
  .balign 2
  .globl dos_tail_copy, dos_env_segment, dos_heap_end
dos_env_segment: .skip 2
dos_heap_end: .skip 2
.Llast_error: .skip 2
dos_tail_copy: .skip DOS_TAIL_COPY_SIZE

// The calls and the shapes of their results.
  .section .text.dos_call, "ax", @progbits
// INT 21h with the registers loaded. ES is put back because MS-DOS answers
// in it for some functions (2Fh, 34h) and the compiled code keeps ES = DS.
.Lint:
  pushw %es
  int $0x21
  popw %es
  ret
// As .Lint, and on carry AX, MS-DOS's error code, is kept.
.Lcall:
  call .Lint
  jnc 1f
  movw %ax, .Llast_error
1:
  ret

// Tails: the result in EAX, or -1 when MS-DOS set the carry flag. The _bx
// forms first restore the caller's EBX.
.Lresult_ax:
  call .Lcall
.Ltake_ax:
  movzwl %ax, %eax
.Lcheck:
  jnc 1f
.Lfail:
  orl $-1, %eax
1:
  retl
.Lbx_result_ax:
  call .Lcall
  popl %ebx
  jmp .Ltake_ax
.Lbx_result_al:
  call .Lcall
  popl %ebx
  movzbl %al, %eax
  jmp .Lcheck
.Lbx_result_dx:
  call .Lcall
  popl %ebx
  movzwl %dx, %eax
  jmp .Lcheck
.Lbx_result_zero:
  call .Lcall
  popl %ebx
  sbbl %eax, %eax
  retl
.Lresult_zero:
  call .Lcall
  sbbl %eax, %eax
  retl
// 0Dh answers nothing.
.Lint32:
  call .Lint
  retl
// 01h and 19h cannot fail and leave the carry undefined.
.Lresult_al:
  call .Lint
  movzbl %al, %eax
  retl

// uint16_t sys_last_error()
SERVICE(_Z14sys_last_errorv)
  movzwl .Llast_error, %eax
  retl

// uint8_t sys_dos_build(): 30h with AL=00h, since AL=01h makes the FreeDOS
// kernel answer a flag in BH. It cannot fail; CX, which it also answers in,
// is the caller's to lose.
SERVICE(_Z13sys_dos_buildv)
  pushl %ebx
  movw $0x3000, %ax
  call .Lint
  movzbl %bl, %eax
  popl %ebx
  retl

// int32_t sys_create(const char* path, uint8_t attributes)
SERVICE(_Z10sys_createPKch)
  movzbw %dl, %cx
  movw %ax, %dx
  movw $0x3C00, %ax
  jmp .Lresult_ax

// int32_t sys_open(const char* path, uint8_t access)
SERVICE(_Z8sys_openPKch)
  xchgw %ax, %dx
  movb $0x3D, %ah
  jmp .Lresult_ax

// int32_t sys_close(int32_t handle)
SERVICE(_Z9sys_closei)
  pushl %ebx
  xchgw %ax, %bx
  movb $0x3E, %ah
  jmp .Lbx_result_zero

// int32_t sys_read(int32_t handle, void* buffer, uint16_t count)
SERVICE(_Z8sys_readiPvt)
  pushl %ebx
  xchgw %ax, %bx
  movb $0x3F, %ah
  jmp .Lbx_result_ax

// int32_t sys_write(int32_t handle, const void* buffer, uint16_t count);
// a count of 0 goes to MS-DOS too: it then truncates or extends the file.
SERVICE(_Z9sys_writeiPKvt)
  pushl %ebx
  xchgw %ax, %bx
  movb $0x40, %ah
  jmp .Lbx_result_ax

// int32_t sys_seek(int32_t handle, int32_t offset, uint8_t origin)
SERVICE(_Z8sys_seekiih)
  pushl %ebx
  xchgw %ax, %bx
  movb %cl, %al
  movb $0x42, %ah
  movl %edx, %ecx
  shrl $16, %ecx
  call .Lcall
  popl %ebx
  jc .Lfail
  shll $16, %edx
  movw %ax, %dx
  xchgl %edx, %eax
  retl

// int32_t sys_delete(const char* path)
SERVICE(_Z10sys_deletePKc)
  movw %ax, %dx
  movb $0x41, %ah
  jmp .Lresult_zero

// int32_t sys_get_attributes(const char* path)
SERVICE(_Z18sys_get_attributesPKc)
  movw %ax, %dx
  movw $0x4300, %ax
  call .Lcall
  jc .Lfail
  movzwl %cx, %eax
  retl

// int32_t sys_rename(const char* from, const char* to); ES = DS already.
SERVICE(_Z10sys_renamePKcS0_)
  pushl %edi
  movw %dx, %di
  movw %ax, %dx
  movb $0x56, %ah
  call .Lcall
  popl %edi
  sbbl %eax, %eax
  retl

// void sys_disk_reset()
SERVICE(_Z14sys_disk_resetv)
  movb $0x0D, %ah
  jmp .Lint32

// int32_t sys_find_first(const char* pattern, uint8_t attributes)
SERVICE(_Z14sys_find_firstPKch)
  movw %dx, %cx
  movw %ax, %dx
  movb $0x4E, %ah
  jmp .Lresult_zero

// int32_t sys_current_drive()
SERVICE(_Z17sys_current_drivev)
  movb $0x19, %ah
  jmp .Lresult_al

// int32_t sys_current_dir(uint8_t drive, char* buffer)
SERVICE(_Z15sys_current_dirhPc)
  pushl %esi
  movw %dx, %si
  movb %al, %dl
  movb $0x47, %ah
  call .Lcall
  popl %esi
  sbbl %eax, %eax
  retl

// int32_t sys_truename(const char* path, char* buffer)
SERVICE(_Z12sys_truenamePKcPc)
  pushl %ebx
  pushl %esi
  pushl %edi
  movw %ax, %si
  movw %dx, %di
  cmpb $3, dos_version
  jae 1f
  // MS-DOS 2 has no 60h: answer as MS-DOS answers an unknown function.
  movw $DOS_ERROR_INVALID_FUNCTION, .Llast_error
  stc
  jmp 2f
1:
  movb $0x60, %ah
  call .Lcall
2:
  popl %edi
  popl %esi
  popl %ebx
  sbbl %eax, %eax
  retl

// int32_t sys_drive_entry(uint8_t drive, char* path): the one far read of
// the program. The list of lists holds the array's address at 16h and its
// number of entries (LASTDRIVE) at 21h from 3.1 on; an entry is 51h bytes
// under 3.x and 58h from 4.0, its flags word right behind its 67-byte path.
SERVICE(_Z15sys_drive_entryhPc)
  pushl %ebx
  pushl %esi
  pushl %edi
  movw %dx, %di
  movb $DOS_CDS_SIZE_4, %cl
  cmpb $4, dos_version
  jae 1f
  movb $DOS_CDS_SIZE_3, %cl
  cmpb $3, dos_version
  jb 3f
  cmpb $10, dos_minor
  jae 1f
3:
  movw $DOS_ERROR_INVALID_FUNCTION, .Llast_error
  stc
  jmp 4f
1:
  pushw %es
  pushw %ds
  movb %al, %dl
  movb $0x52, %ah
  int $0x21
  cmpb %es:DOS_LOL_LASTDRIVE(%bx), %dl
  jb 2f
  popw %ds
  popw %es
  movw $DOS_ERROR_INVALID_DRIVE, .Llast_error
  stc
  jmp 4f
2:
  lesw %es:DOS_LOL_CDS(%bx), %si
  movb %dl, %al
  mulb %cl
  addw %ax, %si
  // DS:SI the entry, ES:DI the caller's buffer in the data segment (SS).
  pushw %es
  popw %ds
  pushw %ss
  popw %es
  cld
  movw $DOS_CDS_PATH_SIZE, %cx
  rep movsb
  movzwl (%si), %eax
  popw %ds
  popw %es
  clc
4:
  popl %edi
  popl %esi
  popl %ebx
  jnc 5f
  orl $-1, %eax
5:
  retl

// int32_t sys_device_info(int32_t handle)
SERVICE(_Z15sys_device_infoi)
  pushl %ebx
  xchgw %ax, %bx
  movw $0x4400, %ax
  jmp .Lbx_result_dx

// int32_t sys_input_status(int32_t handle)
SERVICE(_Z16sys_input_statusi)
  pushl %ebx
  xchgw %ax, %bx
  movw $0x4406, %ax
  jmp .Lbx_result_al

// uint8_t sys_key_echo()
SERVICE(_Z12sys_key_echov)
  movb $0x01, %ah
  jmp .Lresult_al

// void sys_exit(uint8_t status)
SERVICE(_Z8sys_exith)
#ifdef QZ_STACK_REPORT
  pushl %eax
  calll dos_stack_report
  popl %eax
#endif
  movb $0x4C, %ah
  int $0x21
