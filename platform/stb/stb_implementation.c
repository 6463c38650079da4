/* The implementation of the stb headers the project uses, compiled here only in the sanitizer
 * build (the normal build links Debian's libstb), so that the sanitizers see the decoders and
 * encoders too. */
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
#include <stb_image_resize.h>
