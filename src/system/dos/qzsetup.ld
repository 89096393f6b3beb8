/* Small-model MZ executable with no relocations: the code segment starts at
 * the load segment (offset 0), the data segment (.rodata, .data, .bss, heap,
 * stack) at the first paragraph behind the code. The startup finds the data
 * segment in SS, which MS-DOS sets from the header below. */
OUTPUT_FORMAT(binary)
ENTRY(_start)

/* Room kept for the stack under the top of the data segment; scripts/bench-size
 * measures the deepest use. */
dos_stack_reserve = 2048;

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                      /* "MZ" */
    SHORT(__file_size % 512)           /* bytes in the last page, 0 = full */
    SHORT((__file_size + 511) / 512)   /* 512-byte pages in the file */
    SHORT(0)                           /* relocation entries */
    SHORT(2)                           /* header paragraphs */
    SHORT(__min_alloc)                 /* paragraphs needed beyond the image */
    SHORT(0xFFFF)                      /* take all: the program keeps the block */
    SHORT(__data_para)                 /* SS, from the load segment */
    SHORT(__stack_min_top)             /* SP */
    SHORT(0)                           /* checksum */
    SHORT(_start)                      /* IP */
    SHORT(0)                           /* CS, from the load segment */
    SHORT(0x1C)                        /* relocation table (empty) */
    SHORT(0)                           /* overlay */
    LONG(0)
  }

  .text 0 : AT(32)
  {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  __data_para = (SIZEOF(.text) + 15) / 16;

  .data 0 : AT(32 + __data_para * 16)
  {
    /* Offset 0 of the data segment is also the null pointer: no object may
     * start there, or a pointer to it would read as none. */
    SHORT(0)
    *(.rodata .rodata.*)
    *(.data .data.*)
  }
  __file_size = 32 + __data_para * 16 + SIZEOF(.data);

  .bss (NOLOAD) : ALIGN(4)
  {
    __bss_start = .;
    *(.bss .bss.*)
    . = ALIGN(4);
    __bss_end = .;
  }
  dos_heap_start = __bss_end;
  __stack_min_top = dos_heap_start + dos_stack_reserve;
  __stack_min_paras = (__stack_min_top + 15) / 16;
  __min_alloc = (__stack_min_top - SIZEOF(.data) + 15) / 16;

  /* Nothing runs global constructors: there must be none. */
  .init_check (NOLOAD) :
  {
    *(.init_array .init_array.* .ctors .ctors.* .preinit_array)
  }
  ASSERT(SIZEOF(.init_check) == 0, "global constructors are not supported")
  ASSERT(__stack_min_top <= 0xFFF0, "data segment too large")

  /* Any other section is an error (--orphan-handling=error). */
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}
