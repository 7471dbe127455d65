/*
 * LOB locators and ROWIDs over real column data.
 *
 * A locator holds the value of its column as the fetch read it: a CLOB's
 * text in UTF-8 (the server's set), a BLOB's bytes. Lengths, offsets and
 * character amounts of a CLOB count UTF-16 code units, as Oracle's do (a
 * character beyond U+FFFF counts 2); a BLOB counts bytes. A locator fetched
 * by a query FOR UPDATE also names its row (the table holding it, its ctid
 * and the column), and an append is an UPDATE of that row in the same
 * transaction; PostgreSQL gives the updated row a new ctid, which the
 * locator follows and the link remembers (Link::row_moved), so a ROWID taken
 * before the append still finds the row. An append in pieces gathers its
 * first kStreamBytes in the locator, then sends each piece on into a large
 * object of the transaction as it comes, and writes the row once, at its
 * last piece; the locator then holds no copy of a value that streamed and
 * reads it back from the row when it is next read (lob_read_back).
 */
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <string_view>

#include "oci/oci.h"

namespace oci {

class Link;

// A row of a table: what a ROWID descriptor holds. `table` is the table
// that holds the row (a partition or child, not the table queried).
struct RowId {
    Oid table = InvalidOid;
    std::string ctid;   // "(block,item)"
    bool valid() const { return !ctid.empty(); }
};

struct LobValue {
    bool initialized = false;   // holds a value: fetched, or made empty
    bool character = false;     // CLOB/NCLOB text, else BLOB bytes
    std::string data;
    bool open = false;
    // The locked row an append writes to; empty for a read-only locator.
    RowId row;
    std::string table_sql, column_sql;   // quoted names for the UPDATE
    ub8 generation = 0;                  // the transaction that locked the row
    // False once an append that streamed wrote the row: `data` is empty
    // and the value is on the server only.
    bool held = true;
    // An append in pieces: its pieces not yet sent on (the first
    // kStreamBytes, then at most a cut character), the bytes given so far
    // (at most kMaxGatheredBytes), and the large object of the transaction
    // its pieces go on to once it streams, with the bytes written there.
    std::string gathered;
    bool gathering = false;
    size_t given = 0;
    Oid streamed = InvalidOid;
    size_t streamed_bytes = 0;
    std::weak_ptr<Link> streamed_on;   // the session holding that object
    // The last read position, so reading a CLOB in pieces stays linear.
    ub8 cached_unit = 0;
    size_t cached_byte = 0;
};

// Forgets the pieces of an append not finished, giving their memory and
// their large object back (a freed locator's too).
void lob_drop_pieces(LobValue& lob);

// UTF-16 code units of UTF-8 text.
ub8 lob_utf16_units(std::string_view utf8);

// The byte offset in `lob.data` of the character holding code unit `unit`
// (0-based; one inside a surrogate pair gives its character), or the size
// when `unit` is at or past the end. Uses and updates the lob's cache.
size_t lob_byte_of_unit(LobValue& lob, ub8 unit);

// Bytes of one UTF-8 character starting with `lead` (1 for a stray byte).
size_t lob_utf8_length(unsigned char lead);

// Appends one UTF-8 character as UTF-16BE; returns its code units.
unsigned lob_append_utf16be(std::string_view character, std::string& out);

}  // namespace oci
