/*
 * Hashes a text in one pass with Nettle's SHA-256 and returns the digest as raw bytes, not
 * hexadecimal text.
 */
#include <nettle/sha2.h>

#include "cli/brevaki.hpp"

namespace brevaki {

Digest Brevaki::_chksum(std::string_view text) {
  sha256_ctx context{};
  sha256_init(&context);
  sha256_update(&context, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  Digest digest{};
  sha256_digest(&context, digest.size(), digest.data());
  return digest;
}

}  // namespace brevaki
