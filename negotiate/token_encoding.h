#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/binary_to_string.h"

namespace norvo::qvlibrary::nodeproxyresolver {

// The token as one line of Base64: the encoder's lines joined, CR and LF dropped. Nothing when
// the encoder fails or reports lengths that do not fit what it was given.
std::optional<std::string> EncodeTokenAsBase64(platform::BinaryToString& encoder,
                                               const std::vector<uint8_t>& token);

}  // namespace norvo::qvlibrary::nodeproxyresolver
