/* The implementation of the stb decoder and resizer, compiled here only in the sanitizer build
 * (the normal build links Debian's libstb), so that the sanitizers see them too. */
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_resize.h>
