// The CRC-32 of zlib and PNG (reflected polynomial 0xEDB88320), for files this program
// writes for itself and must find again unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Continues `crc` (0 to start) over `count` bytes.
uint32_t Crc32(uint32_t crc, const void* bytes, size_t count);

}  // namespace platform
