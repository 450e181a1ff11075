#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes bytes to path, replacing a file that is there. The bytes go to a
// temporary file in the same folder that is renamed over path once
// complete: a failure leaves neither a partial file nor the temporary one,
// and an existing file stays as it was.
bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes);
