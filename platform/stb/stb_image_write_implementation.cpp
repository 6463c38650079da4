// The implementation of the stb image writer, for the sanitizer and fuzz builds like the decoder's, but
// compiled as C++20. Its JPEG bit writer shifts a signed int left past bit 31 for nearly every
// byte it emits (no image or parameter avoids it); C leaves that undefined, GCC defines it as an
// extension, and C++20 defines it in the language, with the same bits as the result. Compiled as
// C++20 the writer does exactly what Debian's build does, and its other faults stay visible.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
