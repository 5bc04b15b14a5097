#include "platform/large_buffer.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace largebuffer {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Smaller buffers come from the ordinary heap: rounding them up to a huge page would waste more
// than it saves.
constexpr std::size_t kLeastBytes = kHugePage / 2;

std::size_t WholePages(std::size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr bool kMapped = true;

void* MapAligned(std::size_t bytes)
{
    const std::size_t size = WholePages(bytes);
    // One huge page more than needed, so that a huge-page boundary lies inside; the ends that
    // stick out are given back.
    void* raw =
        mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    const std::uintptr_t end = start + size + kHugePage;
    if (aligned > start)
        munmap(raw, aligned - start);
    if (end > aligned + size)
        munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    // Only advice: without huge pages the memory still works, page by page.
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void Unmap(void* memory, std::size_t bytes)
{
    munmap(memory, WholePages(bytes));
}
#else
constexpr bool kMapped = false;
void* MapAligned(std::size_t)
{
    return nullptr;
}
void Unmap(void*, std::size_t) {}
#endif

struct PictureMemory {
    void* memory;
    std::size_t bytes;
};

void FreePicture(void* info)
{
    auto* picture = static_cast<PictureMemory*>(info);
    Free(picture->memory, picture->bytes);
    delete picture;
}

} // namespace

void* AllocateZeroed(std::size_t bytes)
{
    if (!kMapped || bytes < kLeastBytes)
        return std::calloc(bytes == 0 ? 1 : bytes, 1);
    return MapAligned(bytes);
}

void Free(void* memory, std::size_t bytes)
{
    if (memory == nullptr)
        return;
    if (!kMapped || bytes < kLeastBytes)
        std::free(memory);
    else
        Unmap(memory, bytes);
}

QImage MakePicture(int width, int height, QImage::Format format)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (width <= 0 || height <= 0 || depth <= 0)
        return {};
    // Lines start on 32-bit boundaries, as in a picture of QImage's own.
    const qsizetype bytesPerLine = (qsizetype(width) * depth + 31) / 32 * 4;
    const auto bytes = std::size_t(bytesPerLine) * std::size_t(height);
    void* memory = AllocateZeroed(bytes);
    if (memory == nullptr)
        return {};
    return QImage(static_cast<uchar*>(memory), width, height, bytesPerLine, format, FreePicture,
                  new PictureMemory{memory, bytes});
}

} // namespace largebuffer
