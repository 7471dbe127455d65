// The gateway program: the gateway's start-up over the Oracle backend.
//
// Each malloc arena keeps kMallocTopPad bytes at its top when memory is
// given back. A fetch holds the database's rows a batch at a time (about
// 1 MiB by default) while the next batch is read ahead; without the pad,
// the memory of every batch freed would go back to the system and be
// faulted in again for the next one, a page at a time.
#include <malloc.h>

#include "gateway/process/gw_start.h"

namespace {

constexpr int kMallocTopPad = 2 << 20;

}  // namespace

int main(int argc, char** argv) {
    (void)mallopt(M_TOP_PAD, kMallocTopPad);
    gw_main(argc, argv);
}
