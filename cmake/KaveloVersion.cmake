# Every program carries its four-part version as an ELF note ("Kavelo", type 0x4b56, four
# 32-bit words), which GetFileVersionText reads back and `readelf -n` shows.
set(KAVELO_VERSION_NOTE_SOURCE ${CMAKE_BINARY_DIR}/generated/version_note.c)
file(CONFIGURE OUTPUT ${KAVELO_VERSION_NOTE_SOURCE} CONTENT [=[
__asm__(".pushsection .note.kavelo.version,\"a\",@note\n"
        ".balign 4\n"
        ".long 7\n"
        ".long 16\n"
        ".long 0x4b56\n"
        ".asciz \"Kavelo\"\n"
        ".balign 4\n"
        ".long @PROJECT_VERSION_MAJOR@, @PROJECT_VERSION_MINOR@, @PROJECT_VERSION_PATCH@, @PROJECT_VERSION_TWEAK@\n"
        ".popsection\n");
]=] @ONLY)

function(kavelo_add_version_note target)
  target_sources(${target} PRIVATE ${KAVELO_VERSION_NOTE_SOURCE})
endfunction()
