// Deciphering of enciphered model files: AES-128 in counter mode. The key and the initial
// counter block are deployment settings that come with the model files, given in the model
// parameters as 32 hexadecimal digits each ("cipher_key", "cipher_iv").
#pragma once

#include "enhancement/enh/config/config.h"

#include <cstdint>
#include <vector>

namespace ulo::enh {

// Deciphers in place. Without both settings nothing is changed.
void decipherModel(const Config& modelParams, std::vector<uint8_t>& bytes);

}  // namespace ulo::enh
