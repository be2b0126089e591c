// The libFuzzer entry of one target, chosen by TINDREL_FUZZ_TARGET when this file is compiled.
#include "targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tindrel::fuzz::enter_scratch_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tindrel::fuzz::TINDREL_FUZZ_TARGET(data, size);
    return 0;
}
