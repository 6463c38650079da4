/* The implementation of the stb decoder and resizer, compiled here only in the sanitizer and fuzz
 * builds (the normal build links Debian's libstb), so that the sanitizers and the fuzzer see them. */
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_resize.h>
