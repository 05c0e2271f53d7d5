#include "json_model.h"
#include <cstdint>
#include <cstddef>
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { deployconf::JsonDoc doc; doc.ParseText(data, size); return 0; }
