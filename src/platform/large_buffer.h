#pragma once

#include <QImage>
#include <cstddef>

// Memory for buffers of a megabyte or more that are written whole soon after they are made,
// such as a screen's pictures and block caches. It comes zeroed and, where the system offers
// them, in huge pages: the kernel maps those in with one fault each, where ordinary pages take
// one fault per 4 KiB, and on some machines (virtual ones above all) each fault costs more than
// writing the page.
namespace largebuffer {

// Zeroed memory of that many bytes, or nullptr when there is none.
void* AllocateZeroed(std::size_t bytes);
// Gives back what AllocateZeroed gave for that many bytes.
void Free(void* memory, std::size_t bytes);

// A picture of that size and format whose pixels live in such memory (all bits zero). A null
// picture when there is no memory for it.
QImage MakePicture(int width, int height, QImage::Format format);

} // namespace largebuffer
