// Random sequences of requests for the transaction model test: the same
// seed gives the same sequence. Weights and key ranges make the
// combinations that matter frequent: keys from a small range (so inserts
// meet their own keys, batches the committed ones), queries opened both
// inside and outside a transaction and failing at a row, savepoint names
// set and never set, anonymous blocks of a small set of texts run again,
// batches of more rows than one pipeline carries, and short runs of
// requests around a COMMIT that leaves a cursor with rows still to read:
// an anonymous block after it, PINGs past CURSOR_IDLE_TIME, a cancel of
// the COMMIT or of the statement after it.
#pragma once

#include <cstdint>
#include <vector>

#include "oracle_txn_model.h"

namespace zr_test::txn_model {

std::vector<Step> generate(uint32_t seed, int length);

}  // namespace zr_test::txn_model
